// The spline-skater levels played headless from the boot scene through the bot: each takes
// it 30 to 60 seconds, it hops the spike walls and lands, grinds the rails where a level has
// them, and finishes; left alone the skater rides into the first spikes.

#include "ShippedGame.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/spline_skater/PlayerController.h"

#include <cstdio>

namespace tb::e2e {
namespace {

std::vector<LevelListEntry> SkaterLevels() {
  std::vector<LevelListEntry> out;
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode == "skater") out.push_back(level);
  }
  return out;
}

class BotPlaysSkaterLevel : public ::testing::TestWithParam<LevelListEntry> {};

TEST_P(BotPlaysSkaterLevel, HoppingTheWallsAndGrindingTheRailsWithinAMinute) {
  LogCapture log;
  ShippedGame game(GetParam().Index);
  const HeadlessLevelRun::Summary summary = game.Play(true);
  std::printf("bot      %s\n", summary.JsonLine().c_str());
  EXPECT_EQ(summary.Mode, "skater");
  ASSERT_EQ(summary.Outcome, "completed") << summary.JsonLine();
  EXPECT_GE(summary.SimSeconds, 30.0) << summary.JsonLine();
  EXPECT_LE(summary.SimSeconds, 60.0) << summary.JsonLine();
  EXPECT_GE(log.Count("Jump"), 1) << "every skater level has a spike wall to hop";
  EXPECT_EQ(log.Count("Landing"), log.Count("Jump")) << "every hop landed";
  EXPECT_EQ(log.Count("Fall"), 0) << "the board stayed on both bars";
  EXPECT_EQ(log.Count("Enter rails"), log.Count("Exit rails"));
}

INSTANTIATE_TEST_SUITE_P(Skater, BotPlaysSkaterLevel, ::testing::ValuesIn(SkaterLevels()),
                         [](const ::testing::TestParamInfo<LevelListEntry>& param) { return LevelTestName(param.param); });

TEST(SkaterLevels, AtLeastThreeShipAfterTheTubeRunnersAndNoInputFailsThemAll) {
  const std::vector<LevelListEntry> levels = SkaterLevels();
  ASSERT_GE(levels.size(), 3u);
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode.rfind("skate,", 0) == 0) {
      EXPECT_LT(level.Index, levels.front().Index) << "skater levels follow the tube runner's: " << level.Name;
    }
  }
  for (const LevelListEntry& level : levels) {
    ShippedGame game(level.Index);
    const HeadlessLevelRun::Summary summary = game.Play(false);
    std::printf("no-input %s\n", summary.JsonLine().c_str());
    EXPECT_EQ(summary.Outcome, "failed") << "a skater who never turns meets the spikes: " << summary.JsonLine();
  }
}

TEST(FirstSkaterScene, RidesFromTheFirstFrameOverTheKickersWithoutAGameFlow) {
  LogCapture log;
  ShippedGame game(0);
  ASSERT_TRUE(game.GetWorld().LoadSceneNow("firstskater"));
  PlayerController* skater = nullptr;
  ASSERT_TRUE(game.RunUntil([&] { return (skater = game.GetWorld().FindObjectOfType<PlayerController>()) != nullptr; }, 0.5f));
  const float z = skater->GetTransform().Position().z;
  bool flew = false;
  // The first kicker lies a little way down the track: he reaches it, glides and lands.
  game.RunUntil(
      [&] {
        flew = flew || skater->InAir();
        return flew && !skater->InAir();
      },
      15.0f);
  EXPECT_TRUE(log.Contains("Jump trigger: Kicker0"));
  EXPECT_FALSE(skater->InAir()) << "landed on the track again";
  EXPECT_GT(skater->GetTransform().Position().z, z + 20.0f);
}

}  // namespace
}  // namespace tb::e2e
