#pragma once
// Private to the physics layer: two of Bullet's tree broadphases behind one, sharing one pair
// cache. The second holds the objects of one layer that ignores itself (a blast's chips): its
// trees are met with the first's, never with themselves. Hundreds of chips flying through one
// another and lying on the rubble of those pinned before them met each other by the thousand
// at every step, in the tree walk that finds pairs, only for the pair filter to refuse every
// one; that walk was the largest single cost of a blast's frames.
//
// Everything else is the first broadphase's own behaviour: moving and still trees, pairs
// found once a step (deferred), kept while the padded leaves overlap.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <cstdint>

namespace tb::detail {

class SplitBroadphase final : public btBroadphaseInterface {
 public:
  /// `ignoreLayers`: the scene's layer matrix (bit b of entry a: layers a and b ignore each
  /// other), read when a proxy is made.
  SplitBroadphase(btOverlappingPairCache* cache, const uint32_t* ignoreLayers);

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int group,
                                 int mask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  btOverlappingPairCache* getOverlappingPairCache() override { return _cache; }
  const btOverlappingPairCache* getOverlappingPairCache() const override { return _cache; }
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void resetPool(btDispatcher* dispatcher) override;
  void printStats() override {}

  /// The broadphase of everything else, and that of the lone layer.
  btDbvtBroadphase& Main() { return _main; }
  btDbvtBroadphase& Lone() { return _lone; }
  /// The layer the second broadphase holds, or -1 while no layer has ignored itself.
  int LoneLayer() const { return _loneLayer; }

 private:
  bool InLone(const btBroadphaseProxy* proxy) const { return proxy->m_uniqueId >= kLoneIds; }
  btDbvtBroadphase& Owner(const btBroadphaseProxy* proxy) { return InLone(proxy) ? _lone : _main; }

  // The two number their proxies apart: the pair cache tells proxies by their numbers.
  static constexpr int kLoneIds = 1 << 30;

  btOverlappingPairCache* _cache;
  const uint32_t* _ignoreLayers;
  btDbvtBroadphase _main;
  btDbvtBroadphase _lone;
  int _loneLayer = -1;
};

}  // namespace tb::detail
