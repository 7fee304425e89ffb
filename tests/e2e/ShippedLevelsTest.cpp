// The shipped levels played headless from the boot scene with a fixed seed with no finger at
// all: the rider stays on the tube's floor and fails most (a marble level, which nothing
// fails, waits at its cannon for the finger). The bot's play of every level is in
// BotSceneIndexTest.cpp, where one run checks both its completion and its lists.

#include "ShippedGame.h"

#include <cstdio>

namespace tb::e2e {
namespace {

TEST(NoInputPlaysShippedLevels, AndFailsAtLeastHalfOfThem) {
  const std::vector<LevelListEntry>& levels = ShippedLevels();
  ASSERT_FALSE(levels.empty());
  size_t failed = 0, played = 0;
  for (const LevelListEntry& level : levels) {
    // A marble level cannot fail, and it ends at the cannon only once the player shoots:
    // left alone, the ball gathers what lies in its way and waits there.
    if (level.Mode.rfind("marble", 0) == 0) continue;
    ++played;
    ShippedGame game(level.Index);
    const HeadlessLevelRun::Summary summary = game.Play(false);
    std::printf("no-input %s\n", summary.JsonLine().c_str());
    EXPECT_NE(summary.Outcome, "timeout") << "a rider left alone still reaches an end: " << summary.JsonLine();
    failed += summary.Outcome == "failed" ? 1 : 0;
  }
  EXPECT_GE(2 * failed, played) << failed << " of " << played << " failed";
}

}  // namespace
}  // namespace tb::e2e
