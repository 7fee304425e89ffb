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

}  // namespace
}  // namespace tb::e2e
