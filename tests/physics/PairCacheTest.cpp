// The pair cache keeps each body's partners in the order every walk of them meets: a pair
// dropped gives its place to the last partner, however long the list.

#include "physics/internal/PairCache.h"
#include "physics/internal/Slots.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tb::detail {
namespace {

struct Thing {
  explicit Thing(int id, BodySlot* body) : Proxy(btVector3(0, 0, 0), btVector3(1, 1, 1), &Object, 1, -1) {
    Info.Object = &Object;
    Info.Body = body;
    Object.setUserPointer(&Info);
    Proxy.m_uniqueId = id;
  }
  btCollisionObject Object;
  ActorInfo Info;
  btBroadphaseProxy Proxy;
};

TEST(PairCacheTest, ALongPartnerListKeepsTheOrderOfAShortOne) {
  BodySlot body;  // only its presence counts: things with a body keep a list
  PairCache cache;
  Thing rider(1, &body);
  std::vector<std::unique_ptr<Thing>> voxels;
  for (int i = 0; i < 300; ++i) voxels.push_back(std::make_unique<Thing>(10 + i, i % 3 == 0 ? &body : nullptr));
  // The list as the plain walk keeps it: appended, and the last in the place of one dropped.
  std::vector<btBroadphaseProxy*> expected;
  const auto drop = [&expected](btBroadphaseProxy* p) {
    auto it = std::find(expected.begin(), expected.end(), p);
    ASSERT_NE(it, expected.end());
    *it = expected.back();
    expected.pop_back();
  };
  uint32_t seed = 7;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<bool> paired(voxels.size(), false);
  for (int round = 0; round < 4000; ++round) {
    const size_t i = next(static_cast<uint32_t>(voxels.size()));
    if (!paired[i]) {
      cache.addOverlappingPair(&rider.Proxy, &voxels[i]->Proxy);
      expected.push_back(&voxels[i]->Proxy);
    } else {
      cache.removeOverlappingPair(round % 2 ? &rider.Proxy : &voxels[i]->Proxy, round % 2 ? &voxels[i]->Proxy : &rider.Proxy, nullptr);
      drop(&voxels[i]->Proxy);
    }
    paired[i] = !paired[i];
    ASSERT_EQ(rider.Info.Partners, expected) << "round " << round;
  }
  EXPECT_GT(expected.size(), 100u) << "the list grew long";
  // Every pair of the rider goes when it leaves, and each partner's own list forgets it.
  cache.removeOverlappingPairsContainingProxy(&rider.Proxy, nullptr);
  EXPECT_TRUE(rider.Info.Partners.empty());
  EXPECT_EQ(cache.getNumOverlappingPairs(), 0);
  for (const auto& v : voxels) EXPECT_TRUE(v->Info.Partners.empty());
}

}  // namespace
}  // namespace tb::detail
