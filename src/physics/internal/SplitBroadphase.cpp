#include "physics/internal/SplitBroadphase.h"

#include "physics/internal/SceneHelpers.h"

namespace tb::detail {

namespace {
// Adds the pairs of the leaves that overlap, as Bullet's own tree walk does.
struct AddPairs final : btDbvt::ICollide {
  AddPairs(btOverlappingPairCache& cache, int& found) : Cache(cache), Found(found) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    Cache.addOverlappingPair(static_cast<btBroadphaseProxy*>(a->data), static_cast<btBroadphaseProxy*>(b->data));
    ++Found;
  }
  btOverlappingPairCache& Cache;
  int& Found;
};

void Walk(btDbvt& tree, const btDbvt& other, btDbvt::ICollide& collide) {
  if (tree.m_root && other.m_root) tree.collideTTpersistentStack(tree.m_root, other.m_root, collide);
}
}  // namespace

SplitBroadphase::SplitBroadphase(btOverlappingPairCache* cache, const uint32_t* ignoreLayers)
    : _cache(cache), _ignoreLayers(ignoreLayers), _main(cache), _lone(cache) {
  _lone.m_gid = kLoneIds;
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                                int group, int mask, btDispatcher* dispatcher) {
  const int layer = group & kGroupLayerBits;
  const bool alone = (_ignoreLayers[layer] >> layer) & 1u;
  // The first layer seen to ignore itself is the lone one for good: a second such layer may
  // meet the first, so it stays with everything else.
  if (alone && _loneLayer < 0) _loneLayer = layer;
  btDbvtBroadphase& owner = alone && layer == _loneLayer ? _lone : _main;
  return owner.createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) { Owner(proxy).destroyProxy(proxy, dispatcher); }

void SplitBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) {
  Owner(proxy).setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void SplitBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

void SplitBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                              const btVector3& aabbMin, const btVector3& aabbMax) {
  // The callback keeps the nearest hit so far: the second walk stops where the first hit.
  _main.rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
  _lone.rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
}

void SplitBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  _main.aabbTest(aabbMin, aabbMax, callback);
  _lone.aabbTest(aabbMin, aabbMax, callback);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // The lone layer's trees against the other's: its moving leaves against both of the other's
  // trees, its still ones against the other's moving ones (still against still never pairs,
  // as in one broadphase). Counted as new pairs for the lone broadphase's clean-up, which then
  // looks at as many pairs as there were found, as Bullet's own does.
  AddPairs add(*_cache, _lone.m_newpairs);
  Walk(_lone.m_sets[0], _main.m_sets[0], add);
  Walk(_lone.m_sets[0], _main.m_sets[1], add);
  Walk(_lone.m_sets[1], _main.m_sets[0], add);
  // Each moves what has not moved for a while into its still tree and drops pairs whose leaves
  // no longer overlap; only the first walks its own trees for pairs (the lone one's, kept
  // deferred, are told not to for this call).
  _lone.m_deferedcollide = false;
  _lone.calculateOverlappingPairs(dispatcher);
  _lone.m_deferedcollide = true;
  _main.calculateOverlappingPairs(dispatcher);
}

void SplitBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  btVector3 lo, hi;
  _main.getBroadphaseAabb(aabbMin, aabbMax);
  _lone.getBroadphaseAabb(lo, hi);
  aabbMin.setMin(lo);
  aabbMax.setMax(hi);
}

void SplitBroadphase::resetPool(btDispatcher* dispatcher) {
  _main.resetPool(dispatcher);
  _lone.resetPool(dispatcher);
  // A reset empties the lone broadphase's settings and numbering: it keeps its own.
  _lone.m_deferedcollide = _main.m_deferedcollide;
  if (_lone.m_gid < kLoneIds) _lone.m_gid = kLoneIds;
}

}  // namespace tb::detail
