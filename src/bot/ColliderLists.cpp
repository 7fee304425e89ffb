#include "bot/ColliderLists.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/Collider.h"

namespace tb {

void ColliderLists::Of(const World& world, const GameObject& object, std::vector<const Collider*>& out) {
  const std::array<uint64_t, 2> key{world.TypeChanges<Collider>(), world.OrderVersion()};
  if (key != _key) {
    _lists.clear();
    _key = key;
  }
  auto [it, fresh] = _lists.try_emplace(&object);
  List& list = it->second;
  // An object made where a freed one was is another piece.
  if (fresh || list.Object.Get() != &object) {
    list.Object = Handle<GameObject>(const_cast<GameObject*>(&object));
    list.Colliders.clear();
    for (Collider* c : object.GetComponentsInChildren<Collider>(true)) list.Colliders.emplace_back(c);
  }
  for (const Handle<Collider>& h : list.Colliders) {
    const Collider* c = h.Get();
    if (c && !c->IsDestroying() && c->GetGameObject().ActiveInHierarchy() && c->Enabled()) out.push_back(c);
  }
}

}  // namespace tb
