#pragma once
// Private to the physics layer: Bullet's hashed pair cache, with the partners of each body's
// collision objects kept beside them. Bullet's own cache walks every pair of the world to
// drop the pairs of one object that leaves; with thousands of voxels set loose, resting and
// then removed at once that walk, repeated per object, costs seconds. Here it costs the
// object's own pairs (static scenery, which rarely leaves, keeps Bullet's walk).

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace tb::detail {

class PairCache final : public btHashedOverlappingPairCache {
 public:
  PairCache();
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

 private:
  // Told of every pair made and dropped, to keep the partner lists.
  struct Tracker final : btOverlappingPairCallback {
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
  };
  Tracker _tracker;
};

}  // namespace tb::detail
