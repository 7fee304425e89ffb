// The shipped cube levels as the game plays them: each comes in through the game scene without
// a content error, holds one player cube (the live instance, with the start number on its
// face), AI cubes with their numbers, spikes, one guard and one finish, all inside the tube
// and along the track, and the guard asks for no more than the level's cubes can give.

#include "game/GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "engine/SceneFile.h"
#include "engine/SplineComponent.h"
#include "game/core/LevelComponent.h"
#include "game/core/Progression.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "game/cube/CubeFailVolume.h"
#include "game/cube/CubeFinish.h"
#include "game/cube/CubeGuard.h"
#include "game/flow/LevelList.h"
#include "game/flow/LevelLoader.h"
#include "render/QualitySettings.h"
#include "render/RenderAssets.h"
#include "render/SplineMesh.h"
#include "render/TextLabel.h"

namespace tb {
namespace {

// Loads the real game scene for each shipped level in turn and checks those in cube mode as a
// player would meet them. The fixture registers content types and assets, then builds a world that
// reads its scenes from the content directory. The test picks a level by writing its index into
// the saved progression before the scene loads, so the save carries the loop's choice into the
// scene. Track and tube radius are taken first, because the placement checks on cubes, spikes,
// guard and finish measure against them.
class ShippedCubeContentTest : public test::GameTest {
 protected:
  ShippedCubeContentTest() {
    test::RegisterGameContentTypes();
    RenderAssets::LoadContent(TUBULAR_CONTENT_DIR);
    QualitySettings::Reset();
    world = std::make_unique<World>();
    SceneFile::InstallSceneSource(*world, TUBULAR_CONTENT_DIR);
  }
  ~ShippedCubeContentTest() override {
    // The world goes first, so its objects are torn down while the quality settings they ran under
    // still stand.
    world.reset();
    QualitySettings::Reset();
  }
  std::unique_ptr<World> world;
};

TEST_F(ShippedCubeContentTest, EveryCubeLevelLoadsCleanWithItsCubesSpikesGuardAndFinishInTheTube) {
  ASSERT_TRUE(world->LoadSceneNow("game"));
  const auto loaders = world->FindObjectsOfType<LevelLoader>();
  ASSERT_EQ(loaders.size(), 1u);
  const int count = static_cast<int>(loaders[0]->LevelPrefabs.size());
  int cubeLevels = 0;
  for (int level = 0; level < count; ++level) {
    SCOPED_TRACE(testing::Message() << "level index " << level);
    SaveData::Progression progression = SaveData::Progression::Load();
    progression.CurrentLevel = level;
    ASSERT_TRUE(SaveData::Progression::Save(progression));
    // Cleared so that an error counts against the level that logged it, not against the next one.
    log.Clear();
    ASSERT_TRUE(world->LoadSceneNow("game"));
    HeadlessRunner(*world, 1.0f / 60.0f).Frames(2);
    const auto levels = world->FindObjectsOfType<LevelComponent>();
    ASSERT_EQ(levels.size(), 1u);
    GameObject& root = levels[0]->GetGameObject();
    // The mode is known only after the load, so other levels are loaded too, but their log is not
    // judged here.
    if (LevelModeOf(root) != "cube") continue;
    ++cubeLevels;
    for (const LogLine& l : log.Lines()) EXPECT_NE(l.Level, LogLevel::Error) << l.Text;

    const auto players = world->FindObjectsOfType<CubeController>();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(CubeController::Instance().Get(), players[0]);
    ASSERT_TRUE(players[0]->NumberText);
    EXPECT_EQ(players[0]->NumberText->GetText(), std::to_string(players[0]->GetNumber()));

    ASSERT_TRUE(levels[0]->Spline);
    const SplineComponent& track = *levels[0]->Spline;
    float radius = 0.0f;
    // The widest tube mesh sets the bound; with no mesh the radius stays 0 and the next check
    // stops the test.
    for (SplineMesh* m : root.GetComponentsInChildren<SplineMesh>()) radius = std::max(radius, m->Radius);
    ASSERT_GT(radius, 0.0f) << "the level has a tube";
    // Measures an object against its projection onto the track and returns how far along that
    // lies, from 0 to 1. It uses EXPECT because ASSERT returns without a value, which a lambda
    // that returns one cannot do.
    auto inTube = [&](const GameObject& o) {
      const SplineSample s = track.Project(o.GetTransform().Position());
      EXPECT_LE(glm::length(s.Position - o.GetTransform().Position()), radius + 0.05f) << o.Name() << " is outside the tube";
      EXPECT_GT(s.Percent, 1e-4f) << o.Name() << " lies before the track";
      EXPECT_LT(s.Percent, 1.0f - 1e-4f) << o.Name() << " lies past the track";
      return s.Percent;
    };

    // Sums the player's number and those of the AI cubes. With a player of 2 and cubes of 3, 4 and
    // 5 that is 14, so the guard below may ask for 7 at most.
    int available = players[0]->GetNumber();
    const auto ais = root.GetComponentsInChildren<AICubeController>();
    EXPECT_GE(ais.size(), 6u);
    for (AICubeController* ai : ais) {
      inTube(ai->GetGameObject());
      ASSERT_TRUE(ai->NumberText);
      EXPECT_EQ(ai->NumberText->GetText(), std::to_string(ai->GetNumber())) << ai->GetGameObject().Name();
      available += ai->GetNumber();
    }
    EXPECT_GE(root.GetComponentsInChildren<CubeFailVolume>().size(), 4u);
    for (CubeFailVolume* v : root.GetComponentsInChildren<CubeFailVolume>()) inTube(v->GetGameObject());
    const auto guards = root.GetComponentsInChildren<CubeGuard>();
    const auto finishes = root.GetComponentsInChildren<CubeFinish>();
    ASSERT_EQ(guards.size(), 1u);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_LT(inTube(guards[0]->GetGameObject()), inTube(finishes[0]->GetGameObject())) << "the guard waits before the finish";
    EXPECT_LE(guards[0]->Number * 2, available) << "the guard leaves room for a few missed cubes";
    ASSERT_TRUE(guards[0]->NumberText);
    EXPECT_EQ(guards[0]->NumberText->GetText(), std::to_string(guards[0]->Number));
  }
  // Without this the test would pass even if no level were in cube mode and the loop had skipped
  // them all.
  EXPECT_GE(cubeLevels, 3);
}

}  // namespace
}  // namespace tb
