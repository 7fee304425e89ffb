#pragma once
// The enabled colliders of the pieces the autopilot looks at, every frame: a search of a
// piece's active children finds them, but a piece is dozens of objects (its visuals) and the
// search costs more than what the autopilot then does with the few colliders. Each piece's
// colliders are gathered once, shown or not, in the search's order, and each read keeps those
// a search would find now; they are gathered again when a collider came or went or the
// scene's order changed.

#include "engine/Handle.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tb {

class Collider;
class GameObject;
class World;

class ColliderLists {
 public:
  /// Appends to `out` the enabled colliders of `object` and its active children, not being
  /// destroyed, in the order GetComponentsInChildren<Collider>() gives them.
  void Of(const World& world, const GameObject& object, std::vector<const Collider*>& out);
  /// Forgets everything.
  void Clear() { _lists.clear(); }

 private:
  struct List {
    Handle<GameObject> Object;
    std::vector<Handle<Collider>> Colliders;
  };
  std::unordered_map<const GameObject*, List> _lists;
  std::array<uint64_t, 2> _key{};
};

}  // namespace tb
