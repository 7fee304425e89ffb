/*
 * Holds a box's centre and size, calls ShapeChanged after each set, and builds the geometry from
 * them.
 */
#include "physics/BoxCollider.h"

namespace tb {

void BoxCollider::SetCenter(Vec3 center) {
  _center = center;
  ShapeChanged();
}

void BoxCollider::SetSize(Vec3 size) {
  _size = size;
  ShapeChanged();
}

ColliderGeometry BoxCollider::Geometry() const {
  ColliderGeometry g;
  g.Type = ColliderGeometry::Kind::Box;
  g.Center = _center;
  // Size() still returns the signed value: -2 gives 2 here only.
  g.Size = glm::abs(_size);
  return g;
}

void BoxCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v.Field("Center", _center);
  v.Field("Size", _size);
}

}  // namespace tb
