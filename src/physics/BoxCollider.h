#pragma once
// A box collider: a box of `Size` centred at `Center` in the object's local space.

#include "physics/Collider.h"

namespace tb {

class BoxCollider : public Collider {
 public:
  TB_COMPONENT(BoxCollider)

  Vec3 Center() const { return _center; }
  void SetCenter(Vec3 center);
  Vec3 Size() const { return _size; }
  /// Edge lengths in local space (negative values count as their size).
  void SetSize(Vec3 size);

  ColliderGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Vec3 _center{0.0f};
  Vec3 _size{1.0f};
};

}  // namespace tb
