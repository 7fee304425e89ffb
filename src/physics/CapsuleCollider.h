#pragma once
// A capsule collider: a cylinder with round ends along one local axis. `Height` includes the
// ends; a height below twice the radius makes a sphere.

#include "physics/Collider.h"

namespace tb {

class CapsuleCollider : public Collider {
 public:
  TB_COMPONENT(CapsuleCollider)

  enum class Axis { X, Y, Z };

  Vec3 Center() const { return _center; }
  void SetCenter(Vec3 center);
  float Radius() const { return _radius; }
  void SetRadius(float radius);
  float Height() const { return _height; }
  void SetHeight(float height);
  Axis Direction() const { return _direction; }
  void SetDirection(Axis direction);

  ColliderGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Vec3 _center{0.0f};
  float _radius = 0.5f;
  float _height = 2.0f;
  Axis _direction = Axis::Y;
};

}  // namespace tb
