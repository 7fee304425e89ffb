/*
 * Turns a list of points into a strip of triangles that faces the viewer. BuildRibbon takes a
 * world-space copy of the points, measures the distance along them, places two vertices per point
 * across the view direction and joins neighbouring pairs with two triangles. One mesh object is
 * created on the first build and refilled on later ones, so a returned reference shows only the
 * latest build.
 */
#include "render/LineRenderer.h"

#include "engine/GameObject.h"

#include <algorithm>
#include <array>

namespace tb {

// A negative count becomes zero first, since the cast to size_t would turn it into a huge size.
void LineRenderer::SetPositionCount(int count) { Positions.resize(static_cast<size_t>(std::max(0, count)), Vec3(0.0f)); }

void LineRenderer::SetPosition(int index, Vec3 position) {
  if (index < 0 || index >= PositionCount()) return;
  Positions[static_cast<size_t>(index)] = position;
}

Vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) return Vec3(0.0f);
  return Positions[static_cast<size_t>(index)];
}

const MeshData& LineRenderer::BuildRibbon(Vec3 viewPoint) {
  if (!_ribbon) _ribbon = std::make_shared<MeshData>("LineRibbon");
  MeshData& m = *_ribbon;
  m.Positions.clear();
  m.Normals.clear();
  m.UVs.clear();
  m.Colors.clear();
  m.Indices.clear();

  std::vector<Vec3> points = Positions;
  if (!UseWorldSpace) {
    for (Vec3& p : points) p = GetTransform().TransformPoint(p);
  }
  // Three points become four, giving three segments; with two points the closing segment would
  // only run back over the first.
  if (Loop && points.size() > 2) points.push_back(points.front());
  if (points.size() < 2) {
    m.Touch();
    return m;
  }

  std::vector<float> along(points.size(), 0.0f);
  for (size_t i = 1; i < points.size(); ++i) along[i] = along[i - 1] + glm::length(points[i] - points[i - 1]);
  // The floor keeps the division below defined when all points coincide.
  const float total = std::max(along.back(), 1e-6f);

  for (size_t i = 0; i < points.size(); ++i) {
    // An end point stands in for its missing neighbour, so the tangent there follows the single
    // adjoining segment.
    const Vec3 prev = points[i > 0 ? i - 1 : i], next = points[i + 1 < points.size() ? i + 1 : i];
    Vec3 tangent = SafeNormalize(next - prev);
    if (tangent == Vec3(0.0f)) tangent = Axis::Forward;
    const Vec3 toView = SafeNormalize(viewPoint - points[i]);
    Vec3 side = SafeNormalize(glm::cross(tangent, toView));
    // A line running straight at the viewer has no cross product with the view direction; a
    // vertical one then fails with Up as well and takes Right.
    if (side == Vec3(0.0f)) side = SafeNormalize(glm::cross(tangent, Axis::Up));
    if (side == Vec3(0.0f)) side = Axis::Right;
    const float t = along[i] / total;
    // Widths 0.2 to 0.4 give 0.3 at t = 0.5, so each edge lies 0.15 from the point.
    const float half = (StartWidth + (EndWidth - StartWidth) * t) * 0.5f;
    const float u = TextureMode == LineTextureMode::Stretch ? t : along[i];
    const tb::Color c = tb::Color::Lerp(StartColor, EndColor, t);
    for (float s : {-1.0f, 1.0f}) {
      m.Positions.push_back(points[i] + side * (half * s));
      m.Normals.push_back(toView);
      m.UVs.push_back(Vec2(u, s < 0.0f ? 0.0f : 1.0f));
      m.Colors.push_back(c);
    }
  }
  for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(points.size()); ++i) {
    // Point i owns vertices 2i and 2i + 1; for i = 1 the corners are 2, 3, 5 and 4.
    const uint32_t a = i * 2, b = a + 1, c = a + 3, d = a + 2;
    // Both triangles are wound to face the viewer.
    for (auto tri : {std::array<uint32_t, 3>{a, b, c}, std::array<uint32_t, 3>{a, c, d}}) {
      const Vec3 n = glm::cross(m.Positions[tri[2]] - m.Positions[tri[0]], m.Positions[tri[1]] - m.Positions[tri[0]]);
      if (glm::dot(n, viewPoint - m.Positions[tri[0]]) < 0.0f) std::swap(tri[1], tri[2]);
      m.Indices.insert(m.Indices.end(), tri.begin(), tri.end());
    }
  }
  m.Touch();
  return m;
}

void LineRenderer::VisitFields(FieldVisitor& v) {
  RendererComponent::VisitFields(v);
  v.Field("Positions", Positions);
  v.Field("StartWidth", StartWidth);
  v.Field("EndWidth", EndWidth);
  v.Field("StartColor", StartColor);
  v.Field("EndColor", EndColor);
  v.Field("UseWorldSpace", UseWorldSpace);
  v.Field("Loop", Loop);
  v.Enum("TextureMode", TextureMode, {"Stretch", "Tile"});
}

}  // namespace tb
