/*
 * Keeps the points of an open line and hands out a copy of them as edge geometry; replacing them
 * notifies the scene through ShapeChanged.
 */
#include "physics/EdgeCollider2D.h"

namespace tb {

void EdgeCollider2D::SetPoints(std::vector<Vec2> points) {
  _points = std::move(points);
  ShapeChanged();
}

Collider2DGeometry EdgeCollider2D::Geometry() const {
  Collider2DGeometry g;
  g.Type = Collider2DGeometry::Kind::Edge;
  g.Offset = Offset();
  g.Points = _points;
  return g;
}

void EdgeCollider2D::VisitFields(FieldVisitor& v) {
  Collider2D::VisitFields(v);
  v.Field("Points", _points);
}

}  // namespace tb
