#pragma once
// A sphere collider. Its radius grows with the largest axis of the object's scale.

#include "physics/Collider.h"

namespace tb {

class SphereCollider : public Collider {
 public:
  TB_COMPONENT(SphereCollider)

  Vec3 Center() const { return _center; }
  void SetCenter(Vec3 center);
  float Radius() const { return _radius; }
  void SetRadius(float radius);

  ColliderGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Vec3 _center{0.0f};
  float _radius = 0.5f;
};

}  // namespace tb
