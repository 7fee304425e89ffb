#pragma once
// The 2D physics world of a World, on Box2D: the 2D colliders of its scenes, for 2D ray
// casts. It takes up the colliders' moves and changes at each fixed step and before each
// query, so a query always sees the current transforms.

#include "engine/Fields.h"
#include "engine/WorldService.h"
#include "physics/RaycastHit2D.h"

#include <memory>
#include <optional>

namespace tb {

class World;
namespace detail {
class PhysicsScene2D;
}

class PhysicsWorld2D : public WorldService {
 public:
  explicit PhysicsWorld2D(World& world);
  ~PhysicsWorld2D() override;

  void OnFixedStep(float fixedDelta) override;

  /// Whether ray casts report trigger colliders (default true).
  bool QueriesHitTriggers() const;
  void SetQueriesHitTriggers(bool hit);
  /// The first collider on a layer of `mask` that the ray from `origin` along `direction`
  /// meets within `distance` (the direction need not be normalised; zero hits nothing).
  std::optional<RaycastHit2D> Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) const;

  detail::PhysicsScene2D& Scene() { return *_scene; }

 private:
  std::unique_ptr<detail::PhysicsScene2D> _scene;
};

}  // namespace tb
