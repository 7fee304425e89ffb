#pragma once
// Who a timer, tween or routine belongs to: a scene object or a component. The work ends
// with its owner: once the owner's life token is gone it is dropped without running again.
// Inactive owners keep their work going; only destruction ends it.

#include "engine/Component.h"
#include "engine/GameObject.h"

#include <memory>

namespace tb {

class World;

class Owner {
 public:
  // Implicit, so that game code simply passes `*this`, an object or a transform.

  /// A component owns the work it starts; it must be attached to an object.
  Owner(const Component& component)
      : _life(component.LifeOf()), _key(component.LifeOf().get()), _world(&component.GetWorld()) {}
  Owner(const GameObject& object)
      : _life(object.LifeOf()), _key(object.LifeOf().get()), _world(&object.GetWorld()) {}
  /// Work on a transform belongs to the transform's object.
  Owner(const Transform& transform)
      : Owner(transform.GetGameObject()) {}

  /// True while the owner exists (its destruction has not yet taken effect).
  bool Alive() const { return !_life.expired(); }
  /// The owner's World (valid while the owner is alive).
  World& GetWorld() const { return *_world; }
  /// The owner's identity, for ending all of its work at once.
  const LifeToken* Key() const { return _key; }
  const std::weak_ptr<LifeToken>& Life() const { return _life; }

 private:
  std::weak_ptr<LifeToken> _life;
  const LifeToken* _key;
  World* _world;
};

}  // namespace tb
