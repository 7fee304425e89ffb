// The voxel ending over the shipped levels, played by the autopilot: the creature's wounds are
// saved and carried into the next voxel level, and a creature worn down to its last fifth is
// finished by the next hit, its entry dropped and the next creature brought on.

#include "ShippedGame.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelObjectComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tb::e2e {
namespace {

/// The playing-order indexes of the levels that end at a creature.
std::vector<int> VoxelLevels() {
  std::vector<int> out;
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode.find("voxel") != std::string::npos) out.push_back(level.Index);
  }
  return out;
}

VoxelObjectComponent* SceneCreature(World& world) {
  SkateLauncher* launcher = world.FindObjectOfType<SkateLauncher>();
  return launcher ? launcher->Creature() : nullptr;
}

TEST(VoxelLevels, AtLeastFourShipAmongTheTubeLevels) {
  const std::vector<int> voxel = VoxelLevels();
  ASSERT_GE(voxel.size(), 4u);
  EXPECT_GT(voxel.front(), 0) << "the first level teaches steering before any creature";
}

TEST(VoxelLevels, TheWoundsOfOneLevelAreThereAtTheStartOfTheNext) {
  const std::vector<int> voxel = VoxelLevels();
  ASSERT_GE(voxel.size(), 2u);
  HeadlessLevelRun::Summary first;
  SaveData::VoxelEnemyData saved;
  {
    ShippedGame game(voxel[0]);
    first = game.Play(true);
    saved = SaveData::VoxelEnemyData::Load();
  }
  ASSERT_EQ(first.Outcome, "completed") << first.JsonLine();
  ASSERT_TRUE(first.Creature) << first.JsonLine();
  EXPECT_EQ(first.Creature->Id, 0);
  EXPECT_LT(first.Creature->HealthAfter, first.Creature->HealthBefore) << "the launched rider broke nothing";

  ASSERT_TRUE(saved.VoxelEnemy && saved.VoxelEnemy->count(0)) << "no damage saved for the first creature";
  const std::vector<int32_t>& ids = saved.VoxelEnemy->at(0);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size()) << "an id saved twice";

  // The game started again on the next voxel level: the same creature, those voxels gone.
  ShippedGame game(voxel[1]);
  SaveData::VoxelEnemyData::Save(saved);
  ASSERT_TRUE(game.StartLevel());
  VoxelObjectComponent* creature = SceneCreature(game.GetWorld());
  ASSERT_NE(creature, nullptr);
  EXPECT_EQ(creature->GetHealth(), first.Creature->HealthAfter);
  const std::set<int32_t> gone(ids.begin(), ids.end());
  for (int32_t id : gone) EXPECT_EQ(creature->GetVoxels().count(id), 0u) << "voxel " << id << " came back";
  EXPECT_EQ(creature->GetRemovedVoxels().size(), gone.size());
}

TEST(VoxelLevels, ACreatureAtItsLastFifthIsFinishedAndTheNextOneComes) {
  const std::vector<int> voxel = VoxelLevels();
  ASSERT_FALSE(voxel.empty());
  // Wear the first creature down to its threshold, as earlier levels would: the next hit finishes it.
  SaveData::VoxelEnemyData record;
  int threshold = 0;
  {
    ShippedGame look(voxel[0]);
    ASSERT_TRUE(look.StartLevel());
    VoxelObjectComponent* creature = SceneCreature(look.GetWorld());
    ASSERT_NE(creature, nullptr);
    threshold = static_cast<int>(std::ceil(creature->TotalDestructionThreshold * static_cast<float>(creature->GetStartHealth())));
    std::vector<int32_t> visible;
    for (const auto& [id, v] : creature->GetVoxels()) {
      if (v && v->ActiveInHierarchy()) visible.push_back(id);
    }
    ASSERT_GT(static_cast<int>(visible.size()), threshold + 20);
    // Keep the voxels nearest the rider's side standing, so that the shot still finds some.
    std::sort(visible.begin(), visible.end(), [&](int32_t a, int32_t b) {
      return creature->GetVoxels().at(a)->GetTransform().Position().z < creature->GetVoxels().at(b)->GetTransform().Position().z;
    });
    record = SaveData::VoxelEnemyData::Load();
    record.VoxelEnemy = SaveData::VoxelEnemyData::DamageMap{};
    (*record.VoxelEnemy)[0] = std::vector<int32_t>(visible.begin() + threshold, visible.end());
  }

  SaveData::VoxelEnemyData after;
  HeadlessLevelRun::Summary run;
  {
    ShippedGame game(voxel[0]);
    SaveData::VoxelEnemyData::Save(record);
    run = game.Play(true);
    after = SaveData::VoxelEnemyData::Load();
  }
  ASSERT_EQ(run.Outcome, "completed") << run.JsonLine();
  ASSERT_TRUE(run.Creature);
  EXPECT_EQ(run.Creature->HealthBefore, threshold);
  EXPECT_EQ(run.Creature->HealthAfter, 0) << run.JsonLine();

  EXPECT_EQ(after.CurrentEnemyId, 1);
  ASSERT_TRUE(after.VoxelEnemy);
  EXPECT_EQ(after.VoxelEnemy->count(0), 0u) << "the finished creature's wounds are still saved";

  // The next voxel level brings on the second creature, whole.
  ShippedGame game(voxel.size() > 1 ? voxel[1] : voxel[0]);
  SaveData::VoxelEnemyData::Save(after);
  ASSERT_TRUE(game.StartLevel());
  SkateLauncher* launcher = game.GetWorld().FindObjectOfType<SkateLauncher>();
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->CurrentEnemyId(), 1);
  VoxelObjectComponent* next = launcher->Creature();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetHealth(), next->GetStartHealth());
}

}  // namespace
}  // namespace tb::e2e
