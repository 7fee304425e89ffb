#include "physics/internal/PairCache.h"

#include "physics/internal/Slots.h"

#include <algorithm>

namespace tb::detail {

namespace {
// Static scenery keeps no list: the floor under a creature meets every voxel, and a search
// of its list on each pair dropped would cost what the list is long. Static colliders rarely
// leave; when one does, Bullet's own walk finds its pairs.
ActorInfo* ListOwner(btBroadphaseProxy* proxy) {
  auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
  auto* info = object ? static_cast<ActorInfo*>(object->getUserPointer()) : nullptr;
  return info && info->Body ? info : nullptr;
}

std::vector<btBroadphaseProxy*>* PartnersOf(btBroadphaseProxy* proxy) {
  ActorInfo* info = ListOwner(proxy);
  return info ? &info->Partners : nullptr;
}

// A list longer than this keeps its places: finding a partner in it would cost what it is long.
constexpr size_t kPlacedPartners = 32;

void Add(ActorInfo* info, btBroadphaseProxy* partner) {
  if (!info) return;
  std::vector<btBroadphaseProxy*>& list = info->Partners;
  list.push_back(partner);
  if (info->PartnerPlaces) {
    (*info->PartnerPlaces)[partner] = static_cast<uint32_t>(list.size() - 1);
  } else if (list.size() > kPlacedPartners) {
    info->PartnerPlaces = std::make_unique<std::unordered_map<const btBroadphaseProxy*, uint32_t>>();
    for (size_t i = 0; i < list.size(); ++i) (*info->PartnerPlaces)[list[i]] = static_cast<uint32_t>(i);
  }
}

// The last partner takes the dropped one's place (the order every walk of the list meets).
void Drop(ActorInfo* info, btBroadphaseProxy* partner) {
  if (!info) return;
  std::vector<btBroadphaseProxy*>& list = info->Partners;
  size_t at = 0;
  if (auto* places = info->PartnerPlaces.get()) {
    const auto it = places->find(partner);
    if (it == places->end()) return;
    at = it->second;
    places->erase(it);
  } else {
    const auto it = std::find(list.begin(), list.end(), partner);
    if (it == list.end()) return;
    at = static_cast<size_t>(it - list.begin());
  }
  if (at + 1 != list.size()) {
    list[at] = list.back();
    if (info->PartnerPlaces) (*info->PartnerPlaces)[list[at]] = static_cast<uint32_t>(at);
  }
  list.pop_back();
}
}  // namespace

PairCache::PairCache() { m_ghostPairCallback = &_tracker; }

btBroadphasePair* PairCache::Tracker::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
  Add(ListOwner(proxy0), proxy1);
  Add(ListOwner(proxy1), proxy0);
  return nullptr;
}

void* PairCache::Tracker::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) {
  Drop(ListOwner(proxy0), proxy1);
  Drop(ListOwner(proxy1), proxy0);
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
    if (list->size() == before) Drop(ListOwner(proxy), partner);  // not in the cache after all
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
