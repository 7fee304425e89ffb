#pragma once
// A 2D polygon: a closed outline of at least three points (any shape, convex or not, either
// winding). Rays hit its outline from outside.

#include "physics/Collider2D.h"

namespace tb {

class PolygonCollider2D : public Collider2D {
 public:
  TB_COMPONENT(PolygonCollider2D)

  const std::vector<Vec2>& Points() const { return _points; }
  void SetPoints(std::vector<Vec2> points);

  Collider2DGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  std::vector<Vec2> _points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace tb
