/*
 * Keeps a capsule's measures and axis, calls ShapeChanged after each set, and builds the geometry.
 */
#include "physics/CapsuleCollider.h"

#include <cmath>

namespace tb {

void CapsuleCollider::SetCenter(Vec3 center) {
  _center = center;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  _radius = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  _height = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(Axis direction) {
  _direction = direction;
  ShapeChanged();
}

ColliderGeometry CapsuleCollider::Geometry() const {
  ColliderGeometry g;
  g.Type = ColliderGeometry::Kind::Capsule;
  g.Center = _center;
  g.Radius = std::fabs(_radius);
  // Height is not raised to twice the radius here: radius 0.5 with height 0.6 passes on unchanged.
  g.Height = std::fabs(_height);
  // X, Y and Z become 0, 1 and 2, so the order of Axis matters.
  g.Direction = static_cast<int>(_direction);
  return g;
}

void CapsuleCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v.Field("Center", _center);
  v.Field("Radius", _radius);
  v.Field("Height", _height);
  v.Enum("Direction", _direction, {"X", "Y", "Z"});
}

}  // namespace tb
