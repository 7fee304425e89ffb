// The event scan's index of followed pairs against a plain map, over many inserts, moves and
// removals in runs that wrap round the table's end.

#include "physics/internal/PairIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace tb::detail {
namespace {

TEST(PairIndexTest, AgreesWithAMapThroughInsertsMovesAndRemovals) {
  std::mt19937 random(7);
  // Few distinct serials, so that keys recur, collide and leave holes inside probe runs.
  std::uniform_int_distribution<uint64_t> serial(1, 40);
  std::uniform_int_distribution<int> op(0, 9);
  PairIndex index;
  std::unordered_map<uint64_t, uint32_t> expected;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t key = (serial(random) << 32) | serial(random);
    const int o = op(random);
    if (o < 5) {
      index.Set(key, static_cast<uint32_t>(i));
      expected[key] = static_cast<uint32_t>(i);
    } else if (o < 9) {
      index.Erase(key);
      expected.erase(key);
    }
    const auto it = expected.find(key);
    ASSERT_EQ(index.Find(key), it == expected.end() ? PairIndex::kNone : it->second) << "step " << i;
    ASSERT_EQ(index.Size(), expected.size());
  }
  for (const auto& [key, place] : expected) EXPECT_EQ(index.Find(key), place);
  index.Clear();
  EXPECT_EQ(index.Find(expected.begin()->first), PairIndex::kNone);
}

}  // namespace
}  // namespace tb::detail
