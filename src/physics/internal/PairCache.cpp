#include "physics/internal/PairCache.h"

#include "physics/internal/Slots.h"

#include <algorithm>

namespace tb::detail {

namespace {
// Static scenery keeps no list: the floor under a creature meets every voxel, and a search
// of its list on each pair dropped would cost what the list is long. Static colliders rarely
// leave; when one does, Bullet's own walk finds its pairs.
std::vector<btBroadphaseProxy*>* PartnersOf(btBroadphaseProxy* proxy) {
  auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
  auto* info = object ? static_cast<ActorInfo*>(object->getUserPointer()) : nullptr;
  return info && info->Body ? &info->Partners : nullptr;
}

void Drop(std::vector<btBroadphaseProxy*>* list, btBroadphaseProxy* partner) {
  if (!list) return;
  auto it = std::find(list->begin(), list->end(), partner);
  if (it == list->end()) return;
  *it = list->back();
  list->pop_back();
}
}  // namespace

PairCache::PairCache() { m_ghostPairCallback = &_tracker; }

btBroadphasePair* PairCache::Tracker::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
  if (auto* list = PartnersOf(proxy0)) list->push_back(proxy1);
  if (auto* list = PartnersOf(proxy1)) list->push_back(proxy0);
  return nullptr;
}

void* PairCache::Tracker::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) {
  Drop(PartnersOf(proxy0), proxy1);
  Drop(PartnersOf(proxy1), proxy0);
  return nullptr;
}

void PairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  std::vector<btBroadphaseProxy*>* list = PartnersOf(proxy);
  if (!list) {
    btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
    return;
  }
  // Each removal shortens the list through the tracker.
  while (!list->empty()) {
    btBroadphaseProxy* partner = list->back();
    const size_t before = list->size();
    removeOverlappingPair(proxy, partner, dispatcher);
    if (list->size() == before) list->pop_back();  // not in the cache after all
  }
}

void PairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  std::vector<btBroadphaseProxy*>* list = PartnersOf(proxy);
  if (!list) {
    btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
    return;
  }
  for (btBroadphaseProxy* partner : *list) {
    if (btBroadphasePair* pair = findPair(proxy, partner)) cleanOverlappingPair(*pair, dispatcher);
  }
}

}  // namespace tb::detail
