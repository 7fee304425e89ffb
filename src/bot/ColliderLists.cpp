/*
 * Checks the enabled state at each call, so switching a collider on or off shows immediately.
 */
#include "bot/ColliderLists.h"

#include "physics/Collider.h"

namespace tb {

void ColliderLists::Of(const World& world, const GameObject& object, std::vector<const Collider*>& out) {
  _scratch.clear();
  _found.Of(world, object, _scratch);
  for (Collider* c : _scratch) {
    if (c->Enabled()) out.push_back(c);
  }
}

}  // namespace tb
