/*
 * Turns a TrueType file into one texture of glyphs plus metrics in em, then lays out UTF-8 text as
 * quads over that texture. Get returns a font by name, taking the result of an earlier Prefetch if
 * there is one and otherwise reading the file itself; both ways go through Read and Bake. A font
 * that fails to load is still registered, without glyphs, so callers get an object and the error
 * is logged when it is first asked for. Layout works in em and scales by the text size as it
 * stores each quad, and the Append methods place those quads in space. Pending fonts are shared
 * state for the main thread, while the worker fills only its own font.
 */
#include "render/Font.h"

#include "engine/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <future>
#include <map>
#include <system_error>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace tb {

// ============================================================================================
// Baking
// ============================================================================================

namespace {

// Glyphs are baked at this em size in atlas pixels: large enough for the biggest screen text
// the game shows without visible blur, small enough for one atlas page.
constexpr float kBakeSize = 64.0f;
constexpr int kPadding = 2;  // keeps linear filtering from bleeding between glyphs

// Printable ASCII and Latin-1, and the typographic marks a level author may type.
std::vector<int> BakedCodepoints() {
  // The two ranges leave out the control codes 0 to 31 and 127 to 159. Bake pairs this list with
  // the packed glyphs by index, so the order must not change between packing and reading back.
  std::vector<int> cps;
  for (int c = 32; c < 127; ++c) cps.push_back(c);
  for (int c = 160; c < 256; ++c) cps.push_back(c);
  for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191, 0x2192,
                0x2193, 0x2605, 0x2713, 0xFFFD}) {
    cps.push_back(c);
  }
  return cps;
}

// The name becomes part of a file path, so dots and slashes are refused along with everything else
// outside the set.
bool ValidFontName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Decodes UTF-8; a malformed sequence gives U+FFFD and decoding resumes after it.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    // The lead byte tells how many bytes follow and gives the top bits. For E2 82 AC, extra is 2
    // and cp starts at 2; the loop below makes it 130, then 8364, which is U+20AC.
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07u;
    } else {
      // A continuation byte with no lead, or a byte of F8 and above, is skipped alone.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // A sequence cut short (by the end or a byte that does not continue it) is one mark.
    size_t k = 1;
    for (; k <= static_cast<size_t>(extra); ++k) {
      if (i + k >= s.size()) break;
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Here k is the number of bytes that did belong together, and the byte that broke the sequence
    // is not skipped. E2 82 41 gives one U+FFFD and then 'A'.
    if (k <= static_cast<size_t>(extra)) {
      out.push_back(0xFFFD);
      i += k;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

// Info keeps pointers into Data, so the bytes must stay alive and unchanged for as long as the
// face is used, which includes kerning lookups long after baking.
struct Font::Face {
  std::vector<unsigned char> Data;
  stbtt_fontinfo Info{};
  float EmScale = 1.0f;  // font units to em
};

Font::Font(Key, std::string name) : Asset(std::move(name)) {}
Font::~Font() = default;

// Never returns null: on failure the font comes back without glyphs and error holds the message.
// It does not log, which leaves that to the caller's thread when it runs on a worker.
std::shared_ptr<Font> Font::Read(std::string name, const std::string& path, std::string& error) {
  auto font = std::make_shared<Font>(Key{}, std::move(name));
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = fmt::format("Font {0}: cannot read {1}; its text will not be drawn", font->Name(), path);
    return font;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  error = font->Bake(std::move(data), path);
  return font;
}

std::shared_ptr<Font> Font::Load(std::string name, const std::string& path) {
  std::string error;
  std::shared_ptr<Font> font = Read(std::move(name), path, error);
  if (!error.empty()) Log::Error("{0}", error);
  return font;
}

namespace {
// Fonts being read and baked on a worker thread, by name (main thread only).
struct Baked {
  std::shared_ptr<Font> Made;
  std::string Error;
};
// An entry stays here until Get collects it.
std::map<std::string, std::future<Baked>, std::less<>>& Pending() {
  static std::map<std::string, std::future<Baked>, std::less<>> pending;
  return pending;
}
}  // namespace

void Font::Prefetch(std::string_view name) {
#ifndef __EMSCRIPTEN__
  const std::string key(name);
  // The Pending check must come before the emplace below: the arguments of emplace are evaluated
  // first, so a duplicate name would start a second worker and then wait for it as its future is
  // destroyed.
  if (!ValidFontName(name) || Assets::Find<Font>(key) || Pending().count(key)) return;
  const std::string path = std::string(SystemFolder) + "/" + key + ".ttf";
  try {
    // The worker touches nothing shared: it reads the file and fills a font of its own.
    Pending().emplace(key, std::async(std::launch::async, [key, path] {
                        Baked b;
                        b.Made = Read(key, path, b.Error);
                        return b;
                      }));
  } catch (const std::system_error&) {
    // No thread to be had: the font is read when first asked for, as without a prefetch.
  }
#else
  (void)name;
#endif
}

// Main thread only, as it uses Pending. The lookup in Assets comes first, so the steps below run
// for a name that is not registered yet.
Font* Font::Get(std::string_view name) {
  const std::string key(name);
  if (Font* f = Assets::Find<Font>(key)) return f;
  std::shared_ptr<Font> font;
  if (auto pending = Pending().find(key); pending != Pending().end()) {
    // Blocks until the worker is done. A future gives its value once, so the entry is erased
    // straight after. The error is logged here because the worker only stored it.
    Baked baked = pending->second.get();
    Pending().erase(pending);
    if (!baked.Error.empty()) Log::Error("{0}", baked.Error);
    font = std::move(baked.Made);
  } else if (!ValidFontName(name)) {
    Log::Error("Font {0}: not a font name (letters, digits, '-' and '_' only); its text will not be drawn", key);
    font = std::make_shared<Font>(Key{}, key);
  } else {
    font = Load(key, std::string(SystemFolder) + "/" + key + ".ttf");
  }
  // Taken before the move below, which hands the shared pointer to Assets and leaves font empty.
  Font* raw = font.get();
  Assets::Add(std::move(font));
  return raw;
}

// Returns an empty string on success, otherwise the error text. The members are filled only after
// the glyphs have been packed and drawn, so an early return leaves the font without face, atlas or
// glyphs.
std::string Font::Bake(std::vector<unsigned char> data, const std::string& path) {
  auto face = std::make_unique<Face>();
  face->Data = std::move(data);
  // Index 0 picks the first font of a collection, or the font itself in a plain file. Empty data
  // is caught first because stb reads the header without knowing the length.
  const int offset = face->Data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->Data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&face->Info, face->Data.data(), offset)) {
    return fmt::format("Font {0}: {1} is not a TrueType font; its text will not be drawn", Name(), path);
  }
  face->EmScale = stbtt_ScaleForMappingEmToPixels(&face->Info, 1.0f);

  std::vector<int> cps = BakedCodepoints();
  std::vector<stbtt_packedchar> packed(cps.size());
  stbtt_pack_range range{};
  // STBTT_POINT_SIZE makes stb read the size as the em size, not as the height from ascent to
  // descent. The divisions by kBakeSize below and EmScale both count on that.
  range.font_size = STBTT_POINT_SIZE(kBakeSize);
  range.array_of_unicode_codepoints = cps.data();
  range.num_chars = static_cast<int>(cps.size());
  range.chardata_for_range = packed.data();

  int side = 0;
  std::vector<unsigned char> coverage;
  // The glyphs' boxes are packed first and drawn only into the first page size they all fit:
  // drawing them into a page that turns out too small would be wasted start-up time.
  std::vector<stbrp_rect> rects(cps.size());
  for (int trySide : {512, 1024, 2048}) {
    // Reassigned for each try, since the page's size and row length change with it.
    coverage.assign(static_cast<size_t>(trySide) * static_cast<size_t>(trySide), 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, coverage.data(), trySide, trySide, 0, kPadding, nullptr)) break;
    stbtt_PackSetOversampling(&pc, 1, 1);
    const int count = stbtt_PackFontRangesGatherRects(&pc, &face->Info, &range, 1, rects.data());
    stbtt_PackFontRangesPackRects(&pc, rects.data(), count);
    const bool fits = std::all_of(rects.begin(), rects.begin() + count, [](const stbrp_rect& r) { return r.was_packed != 0; });
    // Drawing also fills packed through the range's pointer, so the glyph metrics read below exist
    // only once this has succeeded.
    const int ok = fits && stbtt_PackFontRangesRenderIntoRects(&pc, &face->Info, &range, 1, rects.data());
    stbtt_PackEnd(&pc);
    if (ok) {
      side = trySide;
      break;
    }
  }
  if (side == 0) {
    return fmt::format("Font {0}: the glyphs of {1} do not fit an atlas; its text will not be drawn", Name(), path);
  }

  // Atlas rows go bottom first (TextureData's order); stb packs top first.
  auto atlas = std::make_shared<TextureData>(Name() + " atlas", side, side, Color(1, 1, 1, 0));
  atlas->Wrap = TextureWrap::Clamp;
  atlas->Filter = TextureFilter::Linear;
  std::vector<uint8_t>& bytes = atlas->MutableBytes();
  const auto s = static_cast<size_t>(side);
  for (size_t row = 0; row < s; ++row) {
    // Flips the rows: with side 512, row 0 of coverage goes to row 511 of the atlas. Coverage is
    // written to the alpha byte alone, leaving the colour white so that the vertex tint decides
    // the text's colour.
    const size_t dst = (s - 1 - row) * s;
    for (size_t x = 0; x < s; ++x) bytes[(dst + x) * 4 + 3] = coverage[row * s + x];
  }
  atlas->Touch();

  const float fs = static_cast<float>(side);
  for (size_t i = 0; i < cps.size(); ++i) {
    const stbtt_packedchar& p = packed[i];
    Glyph g;
    g.Advance = p.xadvance / kBakeSize;
    // A glyph without ink, such as the space, has an empty box: it moves the pen but makes no
    // quad.
    g.Visible = p.x1 > p.x0 && p.y1 > p.y0;
    // stb measures y downwards from the baseline and the layout upwards, so the signs flip and
    // yoff2, the lower edge, gives the minimum. With yoff -48 and yoff2 0 the glyph spans 0 to
    // 0.75 em.
    g.Min = {p.xoff / kBakeSize, -p.yoff2 / kBakeSize};
    g.Max = {p.xoff2 / kBakeSize, -p.yoff / kBakeSize};
    // v is flipped to match the reversed rows. With side 512, a box from y0 0 to y1 48 gets v from
    // 0.90625 to 1.
    g.UvMin = {static_cast<float>(p.x0) / fs, (fs - static_cast<float>(p.y1)) / fs};
    g.UvMax = {static_cast<float>(p.x1) / fs, (fs - static_cast<float>(p.y0)) / fs};
    // A codepoint the face lacks bakes as the face's missing-glyph box; leave it out so that
    // HasGlyph tells the truth and the fallback below picks '?'.
    if (stbtt_FindGlyphIndex(&face->Info, cps[i]) == 0) continue;
    _glyphs[static_cast<char32_t>(cps[i])] = g;
  }

  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&face->Info, &ascent, &descent, &lineGap);
  // Font units become em here; descent is normally negative, as it lies below the baseline.
  _ascent = static_cast<float>(ascent) * face->EmScale;
  _descent = static_cast<float>(descent) * face->EmScale;
  _lineGap = static_cast<float>(lineGap) * face->EmScale;
  _face = std::move(face);
  _atlas = std::move(atlas);
  return {};
}

// ============================================================================================
// Layout
// ============================================================================================

const Font::Glyph* Font::Find(char32_t codepoint) const {
  if (auto it = _glyphs.find(codepoint); it != _glyphs.end()) return &it->second;
  if (auto it = _glyphs.find(U'?'); it != _glyphs.end()) return &it->second;
  // Reached when the face lacks '?' as well; the loops in Layout then skip the character without
  // moving the pen.
  return nullptr;
}

float Font::Kerning(char32_t a, char32_t b) const {
  // A codepoint of 0 stands for the start of a line, where there is nothing to kern against.
  if (!_face || a == 0) return 0.0f;
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&_face->Info, static_cast<int>(a), static_cast<int>(b))) *
         _face->EmScale;
}

// Works in three passes: split the text into lines, find the block's size from the widest line,
// then place the glyphs. Positions start at the block's top left corner, with y going up, so the
// text lies at negative y.
TextLayout Font::Layout(std::string_view utf8, float size, TextAlign align, float wrapWidth) const {
  TextLayout layout;
  if (!Loaded() || size <= 0.0f || utf8.empty()) return layout;
  const std::vector<char32_t> cps = DecodeUtf8(utf8);
  const size_t n = cps.size();

  // Width of cps[a, b) in em, trailing spaces left out (they never push a line wider).
  auto width = [&](size_t a, size_t b) {
    while (b > a && cps[b - 1] == U' ') --b;
    float pen = 0.0f;
    char32_t prev = 0;
    for (size_t i = a; i < b; ++i) {
      const Glyph* g = Find(cps[i]);
      if (!g) continue;
      // Must add up the same kerning and advances as the placement loop below, or wrapping and
      // alignment would not match what is drawn.
      pen += Kerning(prev, cps[i]) + g->Advance;
      prev = cps[i];
    }
    return pen;
  };

  struct Line {
    size_t Begin, End;
    float Width;
  };
  std::vector<Line> lines;
  // Converted to em to compare with width(): a wrap width of 200 at size 20 is 10 em. Zero turns
  // wrapping off.
  const float wrap = wrapWidth > 0.0f ? wrapWidth / size : 0.0f;
  size_t lineStart = 0;
  // The value n means that the current line has no space to break at.
  size_t lastSpace = n;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = cps[i];
    if (c == U'\n') {
      // The newline itself belongs to no line. Text that ends in one gets an empty last line from
      // the push after the loop, so "a\n" counts as two lines.
      lines.push_back({lineStart, i, width(lineStart, i)});
      lineStart = i + 1;
      lastSpace = n;
      continue;
    }
    // Spaces never cause a break, as trailing ones have no width. The test i > lineStart keeps at
    // least one character on a line, even when that character alone is wider than the wrap width.
    if (wrap > 0.0f && c != U' ' && i > lineStart && width(lineStart, i + 1) > wrap) {
      // Breaks at the last space, which is dropped: if "ab cd" overflows at 'd', the lines are
      // "ab" and "cd". A word with no space before it on the line is cut in front of the character
      // that overflowed.
      if (lastSpace != n) {
        lines.push_back({lineStart, lastSpace, width(lineStart, lastSpace)});
        lineStart = lastSpace + 1;
      } else {
        lines.push_back({lineStart, i, width(lineStart, i)});
        lineStart = i;
      }
      lastSpace = n;
    }
    if (c == U' ') lastSpace = i;
  }
  // Runs for every text, so there is at least one line and lines.size() - 1 below can't wrap
  // around.
  lines.push_back({lineStart, n, width(lineStart, n)});

  float blockWidth = 0.0f;
  for (const Line& l : lines) blockWidth = std::max(blockWidth, l.Width);
  layout.LineCount = static_cast<int>(lines.size());
  // The line height counts only between baselines. With ascent 0.9, descent -0.2 and line height
  // 1.2, two lines at size 20 are (1.1 + 1.2) * 20 = 46 high.
  layout.Size = {blockWidth * size, (_ascent - _descent + static_cast<float>(lines.size() - 1) * LineHeight()) * size};

  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& l = lines[k];
    float pen = 0.0f;
    // Lines align within the widest line, not within the wrap width. In a block of 10 em, a line
    // of 6 em starts at 2 when centred and at 4 when aligned right.
    if (align == TextAlign::Center) pen = (blockWidth - l.Width) * 0.5f;
    if (align == TextAlign::Right) pen = blockWidth - l.Width;
    const float baseline = -(_ascent + static_cast<float>(k) * LineHeight());
    char32_t prev = 0;
    for (size_t i = l.Begin; i < l.End; ++i) {
      const Glyph* g = Find(cps[i]);
      if (!g) continue;
      pen += Kerning(prev, cps[i]);
      prev = cps[i];
      if (g->Visible) {
        GlyphQuad q;
        // The size is applied here, after pen and baseline have been added up in em.
        q.Min = Vec2(pen + g->Min.x, baseline + g->Min.y) * size;
        q.Max = Vec2(pen + g->Max.x, baseline + g->Max.y) * size;
        q.UvMin = g->UvMin;
        q.UvMax = g->UvMax;
        layout.Glyphs.push_back(q);
      }
      pen += g->Advance;
    }
  }
  return layout;
}

// ============================================================================================
// Quads
// ============================================================================================

void Font::AppendQuads(const TextLayout& layout, Vec3 origin, Vec3 right, Vec3 up, Color tint,
                       std::vector<QuadVertex>& out) {
  // Adds to what out already holds, four vertices for each visible glyph.
  out.reserve(out.size() + layout.Glyphs.size() * 4);
  for (const GlyphQuad& g : layout.Glyphs) {
    const Vec3 x0 = right * g.Min.x, x1 = right * g.Max.x, y0 = up * g.Min.y, y1 = up * g.Max.y;
    // The corners go round from bottom left to bottom right, top right and top left; whatever
    // builds triangles from them depends on this order.
    out.push_back({origin + x0 + y0, {g.UvMin.x, g.UvMin.y}, tint});
    out.push_back({origin + x1 + y0, {g.UvMax.x, g.UvMin.y}, tint});
    out.push_back({origin + x1 + y1, {g.UvMax.x, g.UvMax.y}, tint});
    out.push_back({origin + x0 + y1, {g.UvMin.x, g.UvMax.y}, tint});
  }
}

// Appends the effect's copies first and the text last, so the text comes after them in the buffer.
// The copies are also moved by back. distance is measured along right and up in the layout's
// scaled units, not in em, and at zero or less no effect is added.
void Font::AppendStyledQuads(const TextLayout& layout, Vec3 origin, Vec3 right, Vec3 up, Color tint,
                             TextEffect effect, Color effectColor, float distance, Vec3 back,
                             std::vector<QuadVertex>& out) {
  if (effect == TextEffect::Outline && distance > 0.0f) {
    // Eight copies around the glyph make an outline of even width in every direction.
    const float d = distance, e = distance * 0.7071f;
    const std::array<Vec2, 8> offsets{Vec2(d, 0), Vec2(-d, 0), Vec2(0, d), Vec2(0, -d),
                                      Vec2(e, e), Vec2(-e, e), Vec2(e, -e), Vec2(-e, -e)};
    // With the text itself, an outline costs nine quads for each visible glyph.
    for (Vec2 o : offsets) AppendQuads(layout, origin + back + right * o.x + up * o.y, right, up, effectColor, out);
  } else if (effect == TextEffect::Shadow && distance > 0.0f) {
    // One copy, moved right and down by the same amount.
    AppendQuads(layout, origin + back + right * distance - up * distance, right, up, effectColor, out);
  }
  AppendQuads(layout, origin, right, up, tint, out);
}

}  // namespace tb
