#pragma once
// A 2D line through at least two points, hit by rays from both sides.

#include "physics/Collider2D.h"

namespace tb {

class EdgeCollider2D : public Collider2D {
 public:
  TB_COMPONENT(EdgeCollider2D)

  const std::vector<Vec2>& Points() const { return _points; }
  void SetPoints(std::vector<Vec2> points);

  Collider2DGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  std::vector<Vec2> _points{{-0.5f, 0.0f}, {0.5f, 0.0f}};
};

}  // namespace tb
