#pragma once
// The enabled colliders of the pieces the autopilot looks at, every frame, from each piece's
// kept list (see ChildLists).

#include "engine/ChildLists.h"

#include <vector>

namespace tb {

class Collider;

class ColliderLists {
 public:
  /// Appends to `out` the enabled colliders of `object` and its active children, not being
  /// destroyed, in the order GetComponentsInChildren<Collider>() gives them.
  void Of(const World& world, const GameObject& object, std::vector<const Collider*>& out);
  /// Forgets everything.
  void Clear() { _found.Clear(); }

 private:
  ChildLists<Collider> _found;
  std::vector<Collider*> _scratch;  ///< kept for its room
};

}  // namespace tb
