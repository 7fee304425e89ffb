#pragma once
// Private to the physics layer: the Box2D world behind PhysicsWorld2D. Every 2D collider is a
// static Box2D body with the fixtures of its outline; moves and changes are polled (there
// are few 2D colliders) before each query and at each fixed step.

#include "engine/Fields.h"
#include "engine/Math.h"
#include "physics/RaycastHit2D.h"

#include <box2d/box2d.h>

#include <memory>
#include <optional>
#include <vector>

namespace tb {
class Collider2D;
class GameObject;
class Transform;
}  // namespace tb

namespace tb::detail {

struct Collider2DSlot {
  Collider2D* Component = nullptr;
  GameObject* Object = nullptr;
  Transform* Xf = nullptr;
  b2Body* Body = nullptr;
  bool Active = false;
  bool Dirty = true;       // the fixtures must be rebuilt
  uint64_t SeenVersion = 0;
  Vec2 BuiltScale{1.0f};
};

class PhysicsScene2D {
 public:
  PhysicsScene2D();
  ~PhysicsScene2D();
  PhysicsScene2D(const PhysicsScene2D&) = delete;
  PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

  void Register(Collider2D& collider);
  void Unregister(Collider2D& collider);
  void Changed(Collider2D& collider);
  /// Takes up the colliders' moves, activity and changes.
  void Sync();

  bool QueriesHitTriggers() const { return _queriesHitTriggers; }
  void SetQueriesHitTriggers(bool hit) { _queriesHitTriggers = hit; }
  std::optional<RaycastHit2D> Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask);

 private:
  void Rebuild(Collider2DSlot& slot);
  void Place(Collider2DSlot& slot);

  b2World _world;
  std::vector<std::unique_ptr<Collider2DSlot>> _slots;
  bool _queriesHitTriggers = true;
};

}  // namespace tb::detail
