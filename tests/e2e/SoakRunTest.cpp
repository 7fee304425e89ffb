// The soak's loop on the shipped game for a few seconds: the bot plays from the boot scene,
// the first level is looked at a second after it is built, and every look holds the process's
// memory and the World's counts.

#include "ShippedGame.h"

#include "app/SoakRun.h"

#include <vector>

namespace tb::e2e {
namespace {

TEST(SoakRun, LooksAtTheFirstLevelsStartAndSamplesTheRunningGame) {
  ASSERT_FALSE(ShippedLevels().empty());
  ShippedGame game(0);
  SoakRun::Config config;
  config.Minutes = 3.0 / 60.0;
  config.SampleSeconds = 1.0;
  std::vector<SoakRun::Sample> looks;
  ASSERT_TRUE(SoakRun::Run(game.GetWorld(), config, [&](const SoakRun::Sample& s) { looks.push_back(s); }));

  ASSERT_GE(looks.size(), 2u) << "a level start and the last look at least";
  EXPECT_EQ(looks.front().LevelStart, ShippedLevels()[0].Name) << "the first level is looked at when it starts";
  EXPECT_NE(looks.front().JsonLine().find(R"(,"start":")" + ShippedLevels()[0].Name + R"(","level_objects":)"), std::string::npos)
      << looks.front().JsonLine();
  EXPECT_GT(looks.front().LevelObjects, 10) << "the level's own tree";
  EXPECT_LT(looks.front().LevelObjects, looks.front().Objects) << "the screens and the templates lie outside it";
  for (const SoakRun::Sample& s : looks) {
    EXPECT_GT(s.ResidentMb, 10.0) << s.JsonLine();
    EXPECT_GT(s.Objects, 100) << "the level and the screens: " << s.JsonLine();
    EXPECT_GT(s.Frames, 0) << s.JsonLine();
  }
  EXPECT_TRUE(looks.back().LevelStart.empty()) << "the last look is a sample";
  EXPECT_GE(looks.back().WallSeconds, 3.0);
  EXPECT_GT(looks.back().SimSeconds, 0.0);
}

// The soak tells a creature's wounds from a leak by this: a standing voxel has its own body and
// a back voxel none, so at a level start the bodies beside the creature's are what the level
// holds, whatever its wounds.
TEST(SoakRun, ALevelStartCountsTheCreatureApartFromTheRestOfTheBodies) {
  int voxelLevel = -1;
  for (size_t i = 0; i < ShippedLevels().size() && voxelLevel < 0; ++i) {
    if (ShippedLevels()[i].Name.rfind("Voxel", 0) == 0) voxelLevel = static_cast<int>(i);
  }
  ASSERT_GE(voxelLevel, 0) << "a shipped voxel level";
  ShippedGame game(voxelLevel);
  SoakRun::Config config;
  config.Minutes = 2.0 / 60.0;
  config.SampleSeconds = 10.0;
  std::vector<SoakRun::Sample> looks;
  ASSERT_TRUE(SoakRun::Run(game.GetWorld(), config, [&](const SoakRun::Sample& s) { looks.push_back(s); }));

  ASSERT_FALSE(looks.empty());
  const SoakRun::Sample& start = looks.front();
  ASSERT_EQ(start.LevelStart, ShippedLevels()[static_cast<size_t>(voxelLevel)].Name) << start.JsonLine();
  ASSERT_EQ(start.Creatures, 1) << start.JsonLine();
  EXPECT_NE(start.CreatureName.find("Ogre"), std::string::npos) << "a fresh data folder fights the first creature: " << start.JsonLine();
  EXPECT_EQ(start.CreatureVoxels, start.CreatureHealth) << "untouched, every standing voxel counts one point: " << start.JsonLine();
  EXPECT_EQ(start.CreatureLoose, 0);
  EXPECT_GT(start.CreatureObjects, start.CreatureVoxels) << "back voxels and the model's parts are objects too";
  EXPECT_GT(start.Bodies, start.CreatureVoxels) << start.JsonLine();
  EXPECT_LT(start.Bodies - start.CreatureVoxels, 100) << "the rider and the level's few bodies: " << start.JsonLine();
  EXPECT_NE(start.JsonLine().find(R"(,"creature":{"name":")"), std::string::npos) << start.JsonLine();
  // The soak may play on through several levels in its seconds (on a quick machine, the next
  // voxel level too): the periodic samples are the looks that never describe a creature.
  for (const SoakRun::Sample& look : looks) {
    if (look.LevelStart.empty()) {
      EXPECT_EQ(look.JsonLine().find("creature"), std::string::npos) << "only level starts: " << look.JsonLine();
    }
  }
}

}  // namespace
}  // namespace tb::e2e
