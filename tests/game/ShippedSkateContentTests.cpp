// The shipped skate levels as the game plays them: each level template comes in through the
// game scene without a content error, holds exactly one player rider, and every piece it
// places (gates, crates, spike beds, triggers, rails, rival riders, the finish) sits in the
// tube along one of the level's splines.

#include "GameTestSupport.h"

#include "engine/ComponentRegistry.h"
#include "engine/HeadlessRunner.h"
#include "engine/SceneFile.h"
#include "engine/SplineComponent.h"
#include "game/core/Progression.h"
#include "game/flow/GameSetup.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelList.h"
#include "game/flow/LevelLoader.h"
#include "game/skate/AISkateController.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/RailComponent.h"
#include "game/skate/SkateTubeController.h"
#include "render/QualitySettings.h"
#include "render/RenderAssets.h"
#include "render/SplineMesh.h"

#include <algorithm>

namespace tb {
namespace {

class ShippedSkateContentTest : public test::GameTest {
 protected:
  ShippedSkateContentTest() {
    test::RegisterGameContentTypes();
    RenderAssets::LoadContent(TUBULAR_CONTENT_DIR);
    QualitySettings::Reset();
    world = std::make_unique<World>();
    SceneFile::InstallSceneSource(*world, TUBULAR_CONTENT_DIR);
  }
  ~ShippedSkateContentTest() override {
    world.reset();
    QualitySettings::Reset();
  }

  /// The number of level templates the game scene plays.
  int LevelCount() {
    if (!world->LoadSceneNow("game")) return 0;
    const auto loaders = world->FindObjectsOfType<LevelLoader>();
    return loaders.empty() ? 0 : static_cast<int>(loaders[0]->LevelPrefabs.size());
  }

  std::unique_ptr<World> world;
};

/// Distance from `point` to the nearest of `splines`, and whether that nearest point lies
/// inside the spline's run (not clamped to one of its ends).
struct Nearest {
  float Distance = 1e9f;
  bool Inside = false;
};
Nearest NearestTrack(Vec3 point, const std::vector<SplineComponent*>& splines) {
  Nearest best;
  for (const SplineComponent* s : splines) {
    const SplineSample sample = s->Project(point);
    const float d = glm::length(sample.Position - point);
    if (d < best.Distance) best = {d, sample.Percent > 1e-4f && sample.Percent < 1.0f - 1e-4f};
  }
  return best;
}

TEST_F(ShippedSkateContentTest, EveryLevelLoadsCleanWithOneRiderAndItsPiecesOnTheTrack) {
  // The templates were read when the scene source was installed: their errors are logged then.
  for (const LogLine& l : log.Lines()) EXPECT_NE(l.Level, LogLevel::Error) << "loading the templates: " << l.Text;
  const int count = LevelCount();
  ASSERT_GE(count, 8) << "the game plays at least eight levels";
  for (int level = 0; level < count; ++level) {
    SCOPED_TRACE(testing::Message() << "level index " << level);
    SaveData::Progression progression = SaveData::Progression::Load();
    progression.CurrentLevel = level;
    ASSERT_TRUE(SaveData::Progression::Save(progression));
    log.Clear();
    ASSERT_TRUE(world->LoadSceneNow("game"));
    HeadlessRunner(*world, 1.0f / 60.0f).Frames(2);
    for (const LogLine& l : log.Lines()) EXPECT_NE(l.Level, LogLevel::Error) << l.Text;

    const auto levels = world->FindObjectsOfType<LevelComponent>();
    ASSERT_EQ(levels.size(), 1u);
    GameObject& root = levels[0]->GetGameObject();
    if (LevelModeOf(root).rfind("skate,", 0) != 0) continue;  // another mode's level: its own tests look at it
    EXPECT_EQ(world->FindObjectsOfType<SkateTubeController>().size(), 1u);
    ASSERT_TRUE(levels[0]->Spline);

    std::vector<SplineComponent*> tracks;
    float tubeRadius = 0.0f;
    for (SplineComponent* s : root.GetComponentsInChildren<SplineComponent>()) tracks.push_back(s);
    for (SplineMesh* m : root.GetComponentsInChildren<SplineMesh>()) tubeRadius = std::max(tubeRadius, m->Radius);
    ASSERT_GT(tubeRadius, 0.0f) << "the level has a tube";

    std::vector<const GameObject*> pieces;
    for (auto* c : root.GetComponentsInChildren<GateComponent>()) pieces.push_back(&c->GetGameObject());
    for (auto* c : root.GetComponentsInChildren<ObstacleComponent>()) pieces.push_back(&c->GetGameObject());
    for (auto* c : root.GetComponentsInChildren<LimitsTriggerComponent>()) pieces.push_back(&c->GetGameObject());
    for (auto* c : root.GetComponentsInChildren<RailComponent>()) pieces.push_back(&c->GetGameObject());
    for (auto* c : root.GetComponentsInChildren<AISkateController>()) pieces.push_back(&c->GetGameObject());
    for (const char* tag : {"Fail", "Finish", "VoxelFinishTriggers"}) {
      for (GameObject* o : world->FindObjectsWithTag(tag)) pieces.push_back(o);
    }
    EXPECT_GT(pieces.size(), 10u);
    int finishes = 0, aims = 0, launches = 0;
    for (const GameObject* piece : pieces) {
      if (piece->CompareTag("Finish")) ++finishes;
      if (piece->CompareTag("VoxelFinishTriggers")) ++(piece->Name().find("Aim") != std::string::npos ? aims : launches);
      const Nearest n = NearestTrack(piece->GetTransform().Position(), tracks);
      EXPECT_LE(n.Distance, tubeRadius + 0.05f) << piece->Name() << " is outside the tube";
      EXPECT_TRUE(n.Inside) << piece->Name() << " lies past an end of the track";
    }
    // A level ends at the finish ring, or at the creature: aimed at, then launched at.
    if (aims + launches == 0) {
      EXPECT_EQ(finishes, 1);
    } else {
      EXPECT_EQ(finishes, 0);
      EXPECT_EQ(aims, 1);
      EXPECT_EQ(launches, 1);
    }
  }
}

}  // namespace
}  // namespace tb
