/*
 * Keeps a box size, calls ShapeChanged when it is set, and builds the 2D geometry.
 */
#include "physics/BoxCollider2D.h"

namespace tb {

void BoxCollider2D::SetSize(Vec2 size) {
  _size = size;
  ShapeChanged();
}

Collider2DGeometry BoxCollider2D::Geometry() const {
  Collider2DGeometry g;
  g.Type = Collider2DGeometry::Kind::Box;
  // The offset comes from the base class.
  g.Offset = Offset();
  g.Size = glm::abs(_size);
  return g;
}

void BoxCollider2D::VisitFields(FieldVisitor& v) {
  Collider2D::VisitFields(v);
  v.Field("Size", _size);
}

}  // namespace tb
