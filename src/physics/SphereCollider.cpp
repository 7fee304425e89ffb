/*
 * Keeps a sphere's centre and radius and hands them out as geometry, reporting each set as a shape
 * change.
 */
#include "physics/SphereCollider.h"

#include <cmath>

namespace tb {

void SphereCollider::SetCenter(Vec3 center) {
  _center = center;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  _radius = radius;
  ShapeChanged();
}

ColliderGeometry SphereCollider::Geometry() const {
  ColliderGeometry g;
  g.Type = ColliderGeometry::Kind::Sphere;
  g.Center = _center;
  // A radius of -0.5 acts as 0.5, though the field keeps its sign.
  g.Radius = std::fabs(_radius);
  return g;
}

void SphereCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v.Field("Center", _center);
  v.Field("Radius", _radius);
}

}  // namespace tb
