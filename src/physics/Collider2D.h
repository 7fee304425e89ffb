#pragma once
// The base of the 2D colliders: outlines in the x-y plane of the 2D physics world, which
// answers 2D ray casts (aiming paths). A 2D collider follows its object's x, y position, its
// rotation about z and its x, y scale; it is out of the 2D world while inactive or disabled.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace tb {

namespace detail {
struct Collider2DSlot;
class PhysicsScene2D;
}  // namespace detail

/// A 2D collider's outline in its object's local x-y space, before the object's scale.
struct Collider2DGeometry {
  enum class Kind { Box, Circle, Polygon, Edge };
  Kind Type = Kind::Box;
  Vec2 Offset{0.0f};
  Vec2 Size{1.0f};           ///< box
  float Radius = 0.5f;       ///< circle
  std::vector<Vec2> Points;  ///< polygon (closed outline) or edge (open line)
};

class Collider2D : public Component {
 public:
  bool IsTrigger() const { return _isTrigger; }
  void SetIsTrigger(bool trigger);
  Vec2 Offset() const { return _offset; }
  void SetOffset(Vec2 offset);

  virtual Collider2DGeometry Geometry() const = 0;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

 protected:
  Collider2D() = default;
  Collider2D(const Collider2D& other);
  /// Subclasses call this when their outline changed.
  void ShapeChanged();

 private:
  friend class detail::PhysicsScene2D;
  bool _isTrigger = false;
  Vec2 _offset{0.0f};
  detail::Collider2DSlot* _slot = nullptr;
};

}  // namespace tb
