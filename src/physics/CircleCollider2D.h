#pragma once
// A 2D circle; its radius grows with the larger of the object's x and y scale.

#include "physics/Collider2D.h"

namespace tb {

class CircleCollider2D : public Collider2D {
 public:
  TB_COMPONENT(CircleCollider2D)

  float Radius() const { return _radius; }
  void SetRadius(float radius);

  Collider2DGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  float _radius = 0.5f;
};

}  // namespace tb
