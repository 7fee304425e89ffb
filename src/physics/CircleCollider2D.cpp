/*
 * Keeps a circle's radius and reports each change through ShapeChanged, so the 2D scene can ask
 * for the geometry again.
 */
#include "physics/CircleCollider2D.h"

#include <cmath>

namespace tb {

void CircleCollider2D::SetRadius(float radius) {
  _radius = radius;
  ShapeChanged();
}

Collider2DGeometry CircleCollider2D::Geometry() const {
  Collider2DGeometry g;
  g.Type = Collider2DGeometry::Kind::Circle;
  g.Offset = Offset();
  // A negative radius counts as its size: -0.5 gives 0.5.
  g.Radius = std::fabs(_radius);
  return g;
}

void CircleCollider2D::VisitFields(FieldVisitor& v) {
  Collider2D::VisitFields(v);
  v.Field("Radius", _radius);
}

}  // namespace tb
