#pragma once
// An RGBA8 image held in memory: textures of materials and UI images, the font atlas, and
// textures the game reads pixels from. The renderer keeps its GPU copy in step by Version().

#include "engine/Asset.h"
#include "engine/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

enum class TextureFilter { Linear, Nearest };
enum class TextureWrap { Repeat, Clamp };

class TextureData : public Asset {
 public:
  static constexpr const char* AssetTypeName = "Texture";
  TextureData(std::string name, int width, int height, Color fill = Color(1, 1, 1, 1));

  int Width() const { return _width; }
  int Height() const { return _height; }
  /// Pixel at (x, y), y = 0 the bottom row; coordinates are clamped into the image.
  Color GetPixel(int x, int y) const;
  /// Pixel at texture coordinate (u, v) in 0..1 (nearest pixel; wrapped when Wrap is Repeat).
  Color GetPixelAt(float u, float v) const;
  void SetPixel(int x, int y, Color c);
  /// Raw RGBA bytes, bottom row first.
  const std::vector<uint8_t>& Bytes() const { return _bytes; }
  std::vector<uint8_t>& MutableBytes() { return _bytes; }
  /// Marks the pixels changed (SetPixel does it itself).
  void Touch() { ++_version; }
  uint64_t Version() const { return _version; }

  TextureFilter Filter = TextureFilter::Linear;
  TextureWrap Wrap = TextureWrap::Repeat;

 private:
  int _width, _height;
  std::vector<uint8_t> _bytes;
  uint64_t _version = 1;
};

}  // namespace tb
