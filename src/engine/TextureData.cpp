/*
 * Keeps an image as four bytes a pixel in one row-by-row array and converts to and from float
 * colours on access. Reads outside the image are clamped or wrapped to a pixel, while writes there
 * are ignored.
 */
#include "engine/TextureData.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace tb {

namespace {
// Clamps before scaling, so 1.5 gives 255 and cannot wrap around; 0.5 rounds to 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

// Each side is at least 1, so the clamping in GetPixel has a valid range.
TextureData::TextureData(std::string name, int width, int height, Color fill)
    : Asset(std::move(name)), _width(std::max(1, width)), _height(std::max(1, height)) {
  // The fill converted once: a font's atlas is millions of pixels, made while a level loads.
  const uint8_t texel[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  _bytes.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4);
  for (size_t i = 0; i < _bytes.size(); i += 4) std::memcpy(&_bytes[i], texel, 4);
}

Color TextureData::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, _width - 1);
  y = std::clamp(y, 0, _height - 1);
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4;
  return {_bytes[i] / 255.0f, _bytes[i + 1] / 255.0f, _bytes[i + 2] / 255.0f, _bytes[i + 3] / 255.0f};
}

Color TextureData::GetPixelAt(float u, float v) const {
  if (Wrap == TextureWrap::Repeat) {
    // Keeps the fractional part, also below zero: -0.25 becomes 0.75.
    u -= std::floor(u);
    v -= std::floor(v);
  }
  const int x = static_cast<int>(std::floor(u * static_cast<float>(_width)));
  const int y = static_cast<int>(std::floor(v * static_cast<float>(_height)));
  // A coordinate of exactly 1 lands one past the last pixel, and GetPixel pulls it back.
  return GetPixel(x, y);
}

void TextureData::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4;
  _bytes[i] = ToByte(c.r);
  _bytes[i + 1] = ToByte(c.g);
  _bytes[i + 2] = ToByte(c.b);
  _bytes[i + 3] = ToByte(c.a);
  Touch();
}

}  // namespace tb
