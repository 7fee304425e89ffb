#pragma once
// A TrueType font baked into a glyph atlas, and the layout of text in it. World labels and
// screen text both lay out through here and hand the glyph quads to the renderer.
//
// Sizes are em sizes: a size of 1 makes the font's em square one unit tall. Layout works in
// y-up units with the block's top-left corner at the origin: x grows to the right, lines go
// down into negative y.

#include "engine/Asset.h"
#include "engine/Math.h"
#include "engine/TextureData.h"
#include "render/QuadBatch.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tb {

enum class TextAlign { Left, Center, Right };
enum class TextVerticalAlign { Top, Middle, Bottom };
/// A second pass under the glyphs that keeps text legible over a busy scene.
enum class TextEffect { None, Outline, Shadow };

/// One glyph placed by a layout: its box and its place in the atlas.
struct GlyphQuad {
  Vec2 Min{0.0f}, Max{0.0f};      ///< layout units, y up
  Vec2 UvMin{0.0f}, UvMax{0.0f};  ///< atlas coordinates, v up
};

struct TextLayout {
  std::vector<GlyphQuad> Glyphs;
  Vec2 Size{0.0f};  ///< width of the widest line, height of all lines
  int LineCount = 0;
};

class Font : public Asset {
 public:
  static constexpr const char* AssetTypeName = "Font";
  /// The game's default face: DejaVu Sans Bold.
  static constexpr const char* DefaultName = "DejaVuSans-Bold";
  /// The folder that named fonts are read from.
  static constexpr const char* SystemFolder = "/usr/share/fonts/truetype/dejavu";

  struct Key {
    explicit Key() = default;
  };
  /// Made by Load; an empty font until baked.
  Font(Key, std::string name);
  ~Font() override;

  /// Loads the TrueType file at `path` and bakes its atlas. A file that cannot be read or
  /// parsed logs one error line and gives a font that lays out nothing.
  static std::shared_ptr<Font> Load(std::string name, const std::string& path);
  /// The font registered as `name`, loading `<SystemFolder>/<name>.ttf` on first use (names
  /// are plain file names: letters, digits, '-' and '_'). A font that failed to load stays
  /// registered empty, so its error is written once.
  static Font* Get(std::string_view name);
  /// Starts reading and baking font `name` on a worker thread, so that the first text drawn
  /// need not wait for it; Get takes the result (waiting for it if need be). Does nothing for
  /// a font already registered or on its way, or where there are no threads.
  static void Prefetch(std::string_view name);

  /// True when the font was read and baked.
  bool Loaded() const { return _atlas != nullptr; }
  /// The glyph atlas: white pixels whose alpha is the glyph coverage (null when not loaded).
  TextureData* Atlas() const { return _atlas.get(); }
  /// True when the atlas holds a glyph for `codepoint`.
  bool HasGlyph(char32_t codepoint) const { return _glyphs.count(codepoint) != 0; }

  /// Height between two baselines, per unit of size.
  float LineHeight() const { return _ascent - _descent + _lineGap; }
  float Ascent() const { return _ascent; }

  /// Lays `utf8` out at em size `size`. Lines break at '\n' and, when `wrapWidth` > 0, before
  /// a word that would pass that width (a word longer than a line breaks between letters).
  /// Lines are aligned within the widest one.
  TextLayout Layout(std::string_view utf8, float size, TextAlign align = TextAlign::Left, float wrapWidth = 0.0f) const;
  /// Width and height that `utf8` takes at `size` on one line per '\n'.
  Vec2 Measure(std::string_view utf8, float size) const { return Layout(utf8, size).Size; }

  /// Appends four vertices per glyph: layout point (x, y) lands at origin + x*right + y*up.
  static void AppendQuads(const TextLayout& layout, Vec3 origin, Vec3 right, Vec3 up, Color tint,
                          std::vector<QuadVertex>& out);
  /// As AppendQuads, with `effect` drawn first in `effectColor`: an outline `distance` layout
  /// units wide, or a shadow offset by `distance` down and right. `back` pushes the effect's
  /// copies that far behind the glyphs (world labels), so depth never hides the glyphs.
  static void AppendStyledQuads(const TextLayout& layout, Vec3 origin, Vec3 right, Vec3 up, Color tint,
                                TextEffect effect, Color effectColor, float distance, Vec3 back,
                                std::vector<QuadVertex>& out);

 private:
  struct Glyph {
    Vec2 Min{0.0f}, Max{0.0f};  // per unit of size, relative to the pen on the baseline, y up
    Vec2 UvMin{0.0f}, UvMax{0.0f};
    float Advance = 0.0f;
    bool Visible = false;
  };
  struct Face;

  /// Reads and bakes without writing to the log (any thread): a failure is in `error`.
  static std::shared_ptr<Font> Read(std::string name, const std::string& path, std::string& error);
  /// Empty on success, else the error line.
  std::string Bake(std::vector<unsigned char> data, const std::string& path);
  const Glyph* Find(char32_t codepoint) const;
  float Kerning(char32_t a, char32_t b) const;

  std::unique_ptr<Face> _face;
  std::shared_ptr<TextureData> _atlas;
  std::unordered_map<char32_t, Glyph> _glyphs;
  float _ascent = 0.0f, _descent = 0.0f, _lineGap = 0.0f;
};

}  // namespace tb
