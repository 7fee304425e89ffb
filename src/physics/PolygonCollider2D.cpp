/*
 * Keeps a polygon's outline and hands it out as geometry for the 2D physics.
 */
#include "physics/PolygonCollider2D.h"

namespace tb {

void PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
  _points = std::move(points);
  // Comes after the store, so a rebuild reads the new points.
  ShapeChanged();
}

Collider2DGeometry PolygonCollider2D::Geometry() const {
  Collider2DGeometry g;
  g.Type = Collider2DGeometry::Kind::Polygon;
  g.Offset = Offset();
  g.Points = _points;
  return g;
}

void PolygonCollider2D::VisitFields(FieldVisitor& v) {
  Collider2D::VisitFields(v);
  v.Field("Points", _points);
}

}  // namespace tb
