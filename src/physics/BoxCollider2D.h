#pragma once
// A 2D box of `Size` around the collider's offset.

#include "physics/Collider2D.h"

namespace tb {

class BoxCollider2D : public Collider2D {
 public:
  TB_COMPONENT(BoxCollider2D)

  Vec2 Size() const { return _size; }
  void SetSize(Vec2 size);

  Collider2DGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Vec2 _size{1.0f};
};

}  // namespace tb
