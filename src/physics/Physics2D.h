#pragma once
// The game's access to the 2D physics world of the current World.

#include "engine/Fields.h"
#include "physics/RaycastHit2D.h"

#include <limits>
#include <optional>

namespace tb {

class Physics2D {
 public:
  /// Whether 2D ray casts report trigger colliders (default true).
  static bool QueriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);
  /// The first hit of a 2D ray against the layers of `mask`, or nothing.
  static std::optional<RaycastHit2D> Raycast(Vec2 origin, Vec2 direction,
                                             float distance = std::numeric_limits<float>::infinity(),
                                             LayerMask mask = LayerMask::All());
};

}  // namespace tb
