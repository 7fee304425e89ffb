// The skater's autopilot reads the frame's pieces at the hop preview's late update, where the
// preview asks it whether it will look at both sides, and uses that reading at the frame's
// end: on a shipped level it finishes the run so, with every frame's reading held to the end
// and never a wall the preview had not cast both sides for.

#include "ShippedGame.h"

#include <algorithm>

#include "bot/BotFinger.h"
#include "bot/SkaterPlanner.h"
#include "engine/Log.h"
#include "game/core/GameManager.h"
#include "game/core/Progression.h"
#include "game/spline_skater/HopPreview.h"

namespace tb::e2e {
namespace {

TEST(SkaterPlannerOnAShippedLevel, ReadsAtThePreviewsLateUpdateAndFinishesWithNoLateCast) {
  const std::vector<LevelListEntry>& levels = ShippedLevels();
  const auto level = std::find_if(levels.begin(), levels.end(), [](const LevelListEntry& l) { return l.Name == "SkaterOpen1"; });
  ASSERT_NE(level, levels.end());
  LogCapture log;
  ShippedGame game(level->Index);
  ASSERT_TRUE(game.StartLevel());
  World& world = game.GetWorld();
  SkaterPlanner planner;
  BotFinger finger;
  int walls = 0, drives = 0;
  const bool ended = game.RunUntil(
      [&] {
        if (planner.Drive(world, finger)) ++drives;
        if (planner.LastPlan().ToLip) ++walls;
        const GameManager* manager = GameManager::Instance().Get();
        return manager && manager->GetState() == GameStateEnum::Menu && drives > 60;
      },
      70.0f);
  ASSERT_TRUE(ended);
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, level->Index + 1) << "the level was completed";
  EXPECT_GE(log.Count("Jump"), 1) << "the wall was hopped";
  EXPECT_EQ(log.Count("Landing"), log.Count("Jump"));
  const HopPreview* preview = world.FindObjectOfType<HopPreview>();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->HasReader()) << "the autopilot told the preview when it reads it";
  EXPECT_GT(walls, 30) << "it rode up to the lip before the walls";
  EXPECT_EQ(planner.LateCasts(), 0u) << "every wall was met in a frame the preview cast both sides for";
  EXPECT_GT(planner.ReadingsKept(), static_cast<uint64_t>(drives) * 3 / 4) << "most frames' readings were taken at the late update";
}

}  // namespace
}  // namespace tb::e2e
