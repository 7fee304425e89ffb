/*
 * Draws into a float RGB buffer by working out how much of each pixel a shape covers and handing
 * that fraction to Blend, which checks the bounds and mixes the colour. Rectangle outlines, dashes
 * and polylines are built from Line, while Text takes its coverage from stb_truetype. Fonts are
 * read on first use into a cache that canvases share. SavePng turns the floats into bytes at the
 * end, so repeated blending is not rounded to 8 bits.
 */
#include "render/RasterCanvas.h"

#include "engine/Log.h"
#include "render/Font.h"
#include "render/TextureFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_truetype.h>  // the implementation is compiled with the renderer's Font
#pragma GCC diagnostic pop

namespace tb {

// ============================================================================================
// Faces
// ============================================================================================

struct RasterCanvas::Face {
  // stb_truetype does not copy the file: Info points into these bytes, so they must stay unchanged
  // for as long as Info is used.
  std::vector<unsigned char> Data;
  stbtt_fontinfo Info{};
  bool Loaded = false;
};

namespace {

/// The next code point of `s` from `i` (a broken byte reads as U+FFFD).
char32_t NextCodepoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i++);
  if (c < 0x80) return c;
  // The lead byte tells how many continuation bytes follow; a stray continuation byte (0x80 to
  // 0xBF) gives -1. The mask then keeps the lead's payload bits: for E2 82 AC extra is 2, 0xE2 &
  // 0x0F is 2, and two shifts by 6 yield 0x20AC.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = c & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The byte that breaks the sequence is not consumed, so it is read again as the start of the
    // next character. The lead byte was taken, so the callers' loops still move forward.
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  return cp;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

/// Distance from `p` to the segment a-b.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // Clamping t to the segment gives Line its round ends. When a and b coincide, t is 0 and the
  // result is the distance to that point.
  const float t = len2 > 0.0f ? Clamp01(glm::dot(p - a, ab) / len2) : 0.0f;
  return glm::length(p - (a + ab * t));
}

// Faces live in a small registry of their own: every canvas of a run shares the two files.
struct FaceCache {
  std::unique_ptr<RasterCanvas::Face> Regular, Bold;
  bool Tried = false;
};
FaceCache& Faces() {
  static FaceCache cache;
  return cache;
}

std::unique_ptr<RasterCanvas::Face> ReadFace(const std::string& name) {
  auto face = std::make_unique<RasterCanvas::Face>();
  const std::string path = fmt::format("{0}/{1}.ttf", Font::SystemFolder, name);
  std::ifstream in(path, std::ios::binary);
  face->Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = face->Data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->Data.data(), 0);
  face->Loaded = offset >= 0 && stbtt_InitFont(&face->Info, face->Data.data(), offset) != 0;
  if (!face->Loaded) Log::Error(fmt::format("RasterCanvas: cannot read the font {0}: text is left out", path));
  return face;
}

}  // namespace

const RasterCanvas::Face* RasterCanvas::FaceFor(bool bold) const {
  FaceCache& cache = Faces();
  if (!cache.Tried) {
    // Set before reading, so a font that fails is logged once and not tried again on later calls.
    // Both weights load together, even if just one is asked for.
    cache.Tried = true;
    cache.Regular = ReadFace("DejaVuSans");
    cache.Bold = ReadFace(Font::DefaultName);
  }
  const Face* face = bold ? cache.Bold.get() : cache.Regular.get();
  return face && face->Loaded ? face : nullptr;
}

// ============================================================================================
// Pixels
// ============================================================================================

RasterCanvas::RasterCanvas(int width, int height, Color background)
    : _width(std::max(width, 1)), _height(std::max(height, 1)), _rgb(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 3) {
  for (size_t i = 0; i < _rgb.size(); i += 3) {
    _rgb[i] = background.r;
    _rgb[i + 1] = background.g;
    _rgb[i + 2] = background.b;
  }
}

RasterCanvas::~RasterCanvas() = default;
// A moved-from canvas keeps its width and height but gives up its pixels, so assign a new canvas
// to it before drawing on it or reading it again.
RasterCanvas::RasterCanvas(RasterCanvas&&) noexcept = default;
RasterCanvas& RasterCanvas::operator=(RasterCanvas&&) noexcept = default;

void RasterCanvas::Blend(int x, int y, Color color, float coverage) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  const float a = Clamp01(color.a * coverage);
  if (a <= 0.0f) return;
  float* p = &_rgb[(static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 3];
  // Moves each channel towards the colour by a: a white pixel (1.0) under black at alpha 0.5 and
  // full coverage becomes 0.5. Translucent shapes build up where they overlap.
  p[0] += (color.r - p[0]) * a;
  p[1] += (color.g - p[1]) * a;
  p[2] += (color.b - p[2]) * a;
}

Color RasterCanvas::Pixel(int x, int y) const {
  x = std::clamp(x, 0, _width - 1);
  y = std::clamp(y, 0, _height - 1);
  const float* p = &_rgb[(static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 3];
  return Color(p[0], p[1], p[2], 1.0f);
}

// ============================================================================================
// Shapes
// ============================================================================================

void RasterCanvas::FillRect(Vec2 min, Vec2 max, Color color) {
  if (min.x > max.x) std::swap(min.x, max.x);
  if (min.y > max.y) std::swap(min.y, max.y);
  const int x0 = std::max(0, static_cast<int>(std::floor(min.x))), x1 = std::min(_width - 1, static_cast<int>(std::ceil(max.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(min.y))), y1 = std::min(_height - 1, static_cast<int>(std::ceil(max.y)));
  for (int y = y0; y <= y1; ++y) {
    // Coverage of the pixel by the rectangle, so that thin and fractional edges stay soft.
    const float cy = Clamp01(std::min(max.y, static_cast<float>(y + 1)) - std::max(min.y, static_cast<float>(y)));
    for (int x = x0; x <= x1; ++x) {
      // The overlap in x of pixel and rectangle. For a span from 2.25 to 4.5, pixel 2 gets 0.75,
      // pixel 3 gets 1 and pixel 4 gets 0.5; pixel 5, which ceil lets into the loop, comes out
      // negative and is clamped to 0.
      const float cx = Clamp01(std::min(max.x, static_cast<float>(x + 1)) - std::max(min.x, static_cast<float>(x)));
      Blend(x, y, color, cx * cy);
    }
  }
}

void RasterCanvas::StrokeRect(Vec2 min, Vec2 max, float width, Color color) {
  // The stroke is centred on the edges, so half of its width lies outside min and max.
  const Vec2 a = min, b(max.x, min.y), c = max, d(min.x, max.y);
  Line(a, b, width, color);
  Line(b, c, width, color);
  Line(c, d, width, color);
  Line(d, a, width, color);
}

void RasterCanvas::Line(Vec2 a, Vec2 b, float width, Color color) {
  const float half = 0.5f * std::max(width, 0.5f);
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - half - 1.0f)));
  const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + half + 1.0f)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - half - 1.0f)));
  const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + half + 1.0f)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float d = SegmentDistance(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), a, b);
      // Coverage fades over one pixel centred on the stroke's edge: with width 2, half is 1, so
      // coverage is 1 up to d = 0.5, 0.5 at d = 1 and 0 from d = 1.5.
      Blend(x, y, color, Clamp01(half + 0.5f - d));
    }
  }
}

void RasterCanvas::DashedLine(Vec2 a, Vec2 b, float width, float dash, Color color) {
  const float length = glm::length(b - a);
  // A zero dash would never advance the loop below and a zero length would divide by zero, so both
  // become a plain Line; for equal ends that draws a dot.
  if (length <= 0.0f || dash <= 0.0f) return Line(a, b, width, color);
  const Vec2 dir = (b - a) / length;
  // Each step spans a dash and a gap, and the last dash is cut at b: length 25 with dash 10 gives
  // 0 to 10 and 20 to 25. Round ends make the visible gaps shorter than `dash`.
  for (float s = 0.0f; s < length; s += 2.0f * dash) Line(a + dir * s, a + dir * std::min(s + dash, length), width, color);
}

void RasterCanvas::Polyline(const std::vector<Vec2>& points, float width, Color color) {
  for (size_t i = 1; i < points.size(); ++i) Line(points[i - 1], points[i], width, color);
}

void RasterCanvas::FillCircle(Vec2 centre, float radius, Color color) {
  const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - radius - 1.0f)));
  const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(centre.x + radius + 1.0f)));
  const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - radius - 1.0f)));
  const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(centre.y + radius + 1.0f)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float d = glm::length(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre);
      Blend(x, y, color, Clamp01(radius + 0.5f - d));
    }
  }
}

void RasterCanvas::StrokeCircle(Vec2 centre, float radius, float width, Color color) {
  const float half = 0.5f * width;
  const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - radius - half - 1.0f)));
  const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(centre.x + radius + half + 1.0f)));
  const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - radius - half - 1.0f)));
  const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(centre.y + radius + half + 1.0f)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Distance from the middle of the ring, so its inner and outer rims fade alike: radius 10
      // and width 2 give full coverage at 10.5 from the centre, half at 11 and none at 11.5.
      const float d = std::abs(glm::length(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre) - radius);
      Blend(x, y, color, Clamp01(half + 0.5f - d));
    }
  }
}

void RasterCanvas::FillConvex(const std::vector<Vec2>& points, Color color) {
  if (points.size() < 3) return;
  Vec2 lo = points[0], hi = points[0];
  float area = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    lo = glm::min(lo, points[i]);
    hi = glm::max(hi, points[i]);
    const Vec2 a = points[i], b = points[(i + 1) % points.size()];
    // Shoelace sum, twice the signed area; its sign tells the winding. The square (0,0), (4,0),
    // (4,4), (0,4) sums to 32.
    area += a.x * b.y - b.x * a.y;
  }
  if (std::abs(area) < 1e-6f) return Polyline(points, 1.0f, color);
  const float sign = area > 0.0f ? 1.0f : -1.0f;
  const int x0 = std::max(0, static_cast<int>(std::floor(lo.x))), x1 = std::min(_width - 1, static_cast<int>(std::ceil(hi.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(lo.y))), y1 = std::min(_height - 1, static_cast<int>(std::ceil(hi.y)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      // The signed distance inside the nearest edge gives a soft rim one pixel wide.
      float inside = 1e9f;
      for (size_t i = 0; i < points.size(); ++i) {
        const Vec2 a = points[i], b = points[(i + 1) % points.size()];
        const Vec2 e = b - a;
        const float len = glm::length(e);
        // Repeated points make an edge of no length, which would divide by zero below.
        if (len <= 0.0f) continue;
        // Distance from the edge's line, positive on the inner side for either winding because of
        // `sign`. Taking the smallest works for convex shapes only. A pixel centre 0.25 outside an
        // edge gives -0.25, hence coverage 0.25.
        inside = std::min(inside, sign * (e.x * (p.y - a.y) - e.y * (p.x - a.x)) / len);
      }
      Blend(x, y, color, Clamp01(inside + 0.5f));
    }
  }
}

// ============================================================================================
// Text
// ============================================================================================

void RasterCanvas::Text(Vec2 at, std::string_view utf8, float size, Color color, Align align, bool bold) {
  const Face* face = FaceFor(bold);
  if (!face || size <= 0.0f) return;
  const float scale = stbtt_ScaleForMappingEmToPixels(&face->Info, size);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&face->Info, &ascent, &descent, &gap);
  const float lineHeight = static_cast<float>(ascent - descent + gap) * scale;
  float baseline = at.y;
  size_t start = 0;
  // `start` may equal the size: empty text or a trailing newline gives one last empty line, after
  // which `start` passes the size and the loop ends.
  while (start <= utf8.size()) {
    const size_t end = std::min(utf8.find('\n', start), utf8.size());
    const std::string_view line = utf8.substr(start, end - start);
    // Measured per line, so each line is aligned on its own. TextWidth must add up the same
    // kerning and advances as the loop below, or aligned text drifts from `at`.
    const float width = TextWidth(line, size, bold);
    float pen = align == Align::Left ? at.x : align == Align::Center ? at.x - 0.5f * width : at.x - width;
    std::vector<unsigned char> bitmap;
    char32_t previous = 0;
    for (size_t i = 0; i < line.size();) {
      const char32_t cp = NextCodepoint(line, i);
      if (previous) pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&face->Info, static_cast<int>(previous), static_cast<int>(cp))) * scale;
      int advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&face->Info, static_cast<int>(cp), &advance, &bearing);
      // The glyph is rasterised with the pen's fractional part and then placed on a whole pixel:
      // pen 10.3 gives shift 0.3 and column 10 plus x0. This keeps the spacing even without
      // rounding each advance.
      const float shift = pen - std::floor(pen);
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&face->Info, static_cast<int>(cp), scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
      const int w = x1 - x0, h = y1 - y0;
      // A space has an empty box: nothing is drawn, but the pen still advances below.
      if (w > 0 && h > 0) {
        bitmap.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        stbtt_MakeCodepointBitmapSubpixel(&face->Info, bitmap.data(), w, h, w, scale, scale, shift, 0.0f, static_cast<int>(cp));
        // The baseline is rounded to a whole row, so the glyphs of a line share it; y0 is negative
        // for parts above the baseline.
        const int ox = static_cast<int>(std::floor(pen)) + x0, oy = static_cast<int>(std::lround(baseline)) + y0;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const unsigned char c = bitmap[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            if (c) Blend(ox + x, oy + y, color, static_cast<float>(c) / 255.0f);
          }
        }
      }
      pen += static_cast<float>(advance) * scale;
      previous = cp;
    }
    baseline += lineHeight;
    start = end + 1;
  }
}

float RasterCanvas::TextWidth(std::string_view utf8, float size, bool bold) const {
  const Face* face = FaceFor(bold);
  if (!face || size <= 0.0f) return 0.0f;
  const float scale = stbtt_ScaleForMappingEmToPixels(&face->Info, size);
  float widest = 0.0f, pen = 0.0f;
  char32_t previous = 0;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodepoint(utf8, i);
    if (cp == '\n') {
      widest = std::max(widest, pen);
      pen = 0.0f;
      previous = 0;
      continue;
    }
    if (previous) pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&face->Info, static_cast<int>(previous), static_cast<int>(cp))) * scale;
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&face->Info, static_cast<int>(cp), &advance, &bearing);
    pen += static_cast<float>(advance) * scale;
    previous = cp;
  }
  return std::max(widest, pen);
}

// ============================================================================================
// Output
// ============================================================================================

bool RasterCanvas::SavePng(const std::filesystem::path& file, std::string& error) const {
  std::vector<uint8_t> rgba(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4);
  for (int y = 0; y < _height; ++y) {
    // The PNG writer takes the bottom row first, as the renderer reads pixels back.
    const size_t row = static_cast<size_t>(_height - 1 - y);
    for (int x = 0; x < _width; ++x) {
      const float* p = &_rgb[(static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 3];
      uint8_t* q = &rgba[(row * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4];
      // Blend does not limit colours, so the buffer may hold values outside 0..1, which would not
      // fit a byte without this clamp. 0.5 becomes lround(127.5) = 128.
      for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(std::lround(Clamp01(p[k]) * 255.0f));
      q[3] = 255;
    }
  }
  if (!TextureFile::SavePng(file, _width, _height, rgba)) {
    error = fmt::format("cannot write {0}", file.string());
    return false;
  }
  return true;
}

}  // namespace tb
