// The voxel ending as a level file plays it, from the boot scene on: the rider rides through
// the aim and launch triggers, flies at the creature and breaks on it, the level completes
// and the creature's wounds are saved; no failure is reported.

#include "game/GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "engine/SceneFile.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/skate/SkateTubeController.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/VoxelObjectComponent.h"

#include <filesystem>

namespace tb::test {
namespace {

namespace fs = std::filesystem;

struct VoxelEndingLevelTest : GameContentTest {
  VoxelEndingLevelTest() {
    // The game scene lists only the voxel ending's level; its templates sit beside it.
    fs::remove_all(content.Path() / "scenes");
    CopyShippedScenes(content.Path(), {"VoxelEnding"});
    for (const char* file : {"VoxelEnding", "VoxelEndingCreature", "VoxelEndingBody", "VoxelEndingMarker", "VoxelEndingBurst"}) {
      fs::copy_file(fs::path(TUBULAR_TEST_DIR) / "game" / "voxel" / "fixtures" / (std::string(file) + ".json"),
                    content.Path() / "levels" / (std::string(file) + ".json"));
    }
    // The templates are read when the content is installed: install it again with these.
    world.reset();
    world = std::make_unique<World>();
    SceneFile::InstallSceneSource(*world, content.Path());
  }
};

TEST_F(VoxelEndingLevelTest, TheRiderIsLaunchedTheLevelCompletesAndTheWoundsAreSaved) {
  ASSERT_TRUE(world->LoadSceneNow("boot"));
  ASSERT_TRUE(RunUntil([&] { return world->IsSceneLoaded("game"); }, 3.0f));
  ASSERT_TRUE(RunUntil([&] { return world->FindObjectOfType<SkateLauncher>() != nullptr; }, 1.0f));
  TouchToStart();
  for (const LogLine& l : log.Lines()) EXPECT_NE(l.Level, LogLevel::Error) << l.Text;
  SkateLauncher& launcher = *world->FindObjectOfType<SkateLauncher>();
  SkateTubeController& rider = *world->FindObjectOfType<SkateTubeController>();
  ASSERT_NE(launcher.Creature(), nullptr);
  VoxelObjectComponent& creature = *launcher.Creature();
  EXPECT_EQ(creature.GetHealth(), 90);

  ASSERT_TRUE(RunUntil([&] { return launcher.IsAiming(); }, 5.0f));
  EXPECT_TRUE(rider.InEndLevelMode());
  RunUntil([] { return false; }, 0.1f);
  const TrajectoryPredictor& predictor = *world->FindObjectOfType<TrajectoryPredictor>();
  int shown = 0;
  for (const auto& m : predictor.Markers()) shown += m && m->ActiveSelf();
  EXPECT_EQ(shown, 16) << "the predicted flight is shown while aiming";

  ASSERT_TRUE(RunUntil([&] { return launcher.HasShot(); }, 3.0f));
  const float shotAt = Time::Now();
  ASSERT_TRUE(RunUntil([&] { return log.Contains("VoxelObjectComponent: VoxelEndingCreature(Clone) saved data: 0, " +
                                                  std::to_string(90 - creature.GetHealth())); },
                       5.0f));
  EXPECT_NEAR(Time::Now() - shotAt, 3.0f, frameTime + 1e-4f) << "completed by the launcher 3 s after the shot";
  EXPECT_TRUE(rider.HasFailed()) << "the rider broke up on the creature";
  EXPECT_LT(creature.GetHealth(), 90);
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, 1);
  const auto saved = SaveData::VoxelEnemyData::Load();
  ASSERT_TRUE(saved.VoxelEnemy.has_value());
  EXPECT_EQ(saved.VoxelEnemy->at(0).size(), static_cast<size_t>(90 - creature.GetHealth()));

  RunUntil([] { return false; }, 3.0f);
  GameObject* failure = At("UI/SafeArea/FailureScreen");
  ASSERT_NE(failure, nullptr);
  EXPECT_FALSE(failure->ActiveSelf()) << "no failure after the level was won";
  EXPECT_FALSE(ReadFile(data.Path() / "analytics.jsonl").find("failed") != std::string::npos);
}

}  // namespace
}  // namespace tb::test
