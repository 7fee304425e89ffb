#pragma once
// A picture drawn on the CPU: an RGBA image with anti-aliased lines, circles, rectangles,
// convex polygons and text in the game's TrueType face, written out as a PNG. Authoring
// tools draw their maps and charts on it; nothing here needs a GPU.
//
// Coordinates are pixels with the origin at the top-left corner and y growing downward
// (the way a reader reads the picture); a pixel's centre is at (x + 0.5, y + 0.5).

#include "engine/Math.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class RasterCanvas {
 public:
  enum class Align { Left, Center, Right };

  RasterCanvas(int width, int height, Color background);
  ~RasterCanvas();
  RasterCanvas(RasterCanvas&&) noexcept;
  RasterCanvas& operator=(RasterCanvas&&) noexcept;

  int Width() const { return _width; }
  int Height() const { return _height; }

  /// Blends `color` (its alpha times `coverage`) over the pixel at (x, y); outside: nothing.
  void Blend(int x, int y, Color color, float coverage = 1.0f);
  /// The pixel at (x, y), clamped into the image.
  Color Pixel(int x, int y) const;

  void FillRect(Vec2 min, Vec2 max, Color color);
  void StrokeRect(Vec2 min, Vec2 max, float width, Color color);
  /// A segment `width` pixels wide with round ends.
  void Line(Vec2 a, Vec2 b, float width, Color color);
  /// The same, drawn in dashes of `dash` pixels with gaps as long.
  void DashedLine(Vec2 a, Vec2 b, float width, float dash, Color color);
  void Polyline(const std::vector<Vec2>& points, float width, Color color);
  void FillCircle(Vec2 centre, float radius, Color color);
  void StrokeCircle(Vec2 centre, float radius, float width, Color color);
  /// A convex polygon (either winding).
  void FillConvex(const std::vector<Vec2>& points, Color color);

  /// Text `size` pixels high (the face's em) with its baseline at `at.y`; lines break at '\n'.
  /// Nothing is drawn when the face could not be read (the first attempt logs why).
  void Text(Vec2 at, std::string_view utf8, float size, Color color, Align align = Align::Left, bool bold = false);
  /// Width of the widest line of `utf8` at `size`.
  float TextWidth(std::string_view utf8, float size, bool bold = false) const;

  /// Writes the picture as a PNG; false with `error` set when it cannot be written.
  bool SavePng(const std::filesystem::path& file, std::string& error) const;

  /// A TrueType face read for the canvases (shared by all of them).
  struct Face;

 private:
  const Face* FaceFor(bool bold) const;

  int _width, _height;
  std::vector<float> _rgb;  // linear blending in display space, 3 floats a pixel, top row first
};

}  // namespace tb
