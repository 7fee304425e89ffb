// The bot completes every shipped level, played headless from the boot scene with a fixed
// seed, and its lists of what it looks for stay in step with the scene all the way: on every
// frame they hold exactly what the World's searches find (the same objects, in the same
// order), while the scene is walked only when it changed. One play of each level serves both,
// the lists being read after the bot's own turn in the frame, so the checks do not change it.

#include "ShippedGame.h"

#include "bot/Bot.h"
#include "engine/ComponentIndex.h"
#include "engine/SplineComponent.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/skate/AISkateController.h"
#include "game/skate/GateComponent.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/SkateTubeController.h"
#include "render/ui/Button.h"

#include <cstdio>
#include <sstream>

namespace tb::e2e {
namespace {

bool UnderRail(const GameObject& object) {
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
    if (t->GetGameObject().CompareTag(R::Tag::Rail)) return true;
  }
  return false;
}

// Runs after the bot at the end of every frame and compares its lists with the searches.
class IndexChecker : public WorldService {
 public:
  explicit IndexChecker(World& world) : _world(world) {}
  int Order() const override { return 1001; }

  void OnEndOfFrame() override {
    ++Frames;
    const Bot* bot = _world.FindService<Bot>();
    if (!bot) return;
    const BotSceneIndex& scene = bot->Perception().Scene();
    Walks = scene.Walks();
    const ComponentIndex* listed = _world.FindService<ComponentIndex>();
    auto listedOf = [&](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      return listed ? listed->Find<T>() : std::vector<T*>();
    };
    Compare("gates", listedOf(static_cast<GateComponent*>(nullptr)), _world.FindObjectsOfType<GateComponent>());
    Compare("obstacles", listedOf(static_cast<ObstacleComponent*>(nullptr)), _world.FindObjectsOfType<ObstacleComponent>());
    Compare("rivals", listedOf(static_cast<AISkateController*>(nullptr)), _world.FindObjectsOfType<AISkateController>());
    Compare("riders", listedOf(static_cast<SkateTubeController*>(nullptr)), _world.FindObjectsOfType<SkateTubeController>());
    std::vector<SplineComponent*> tracks;
    for (SplineComponent* s : _world.FindObjectsOfType<SplineComponent>()) {
      if (!UnderRail(s->GetGameObject())) tracks.push_back(s);
    }
    // The bot's scene lists are read after its own refresh of this frame.
    if (bot->Paused) return;
    Compare("tracks", scene.Tracks(), tracks);
    Compare("fail volumes", scene.Fails(), _world.FindObjectsWithTag(R::Tag::Fail));
    Compare("rails", scene.Rails(), _world.FindObjectsWithTag(R::Tag::Rail));
    Compare("finishes", scene.Finishes(), _world.FindObjectsWithTag(R::Tag::Finish));
    Compare("buttons", scene.Buttons(), _world.FindObjectsOfType<Button>());
    LevelComponent* level = _world.FindObjectOfType<LevelComponent>();
    Compare("level", std::vector<LevelComponent*>{scene.Level()}, std::vector<LevelComponent*>{level});
  }

  int Frames = 0;
  int Walks = 0;
  int Mismatches = 0;
  std::string First;

 private:
  template <typename T>
  void Compare(const char* what, const std::vector<T*>& listed, const std::vector<T*>& found) {
    if (listed == found) return;
    if (Mismatches++ == 0) {
      std::ostringstream out;
      out << what << " at frame " << Frames << ": listed " << listed.size() << ", the search finds " << found.size();
      First = out.str();
    }
  }

  World& _world;
};

class BotPlaysShippedLevel : public ::testing::TestWithParam<LevelListEntry> {};

TEST_P(BotPlaysShippedLevel, AndCompletesItWithItsListsInStepWithTheScene) {
  ShippedGame game(GetParam().Index);
  IndexChecker& checker = game.GetWorld().Service<IndexChecker>();
  const HeadlessLevelRun::Summary summary = game.Play(true);
  std::printf("bot      %s\n", summary.JsonLine().c_str());
  EXPECT_EQ(summary.Template, GetParam().Name);
  EXPECT_EQ(summary.Outcome, "completed") << summary.JsonLine();
  EXPECT_EQ(checker.Mismatches, 0) << checker.First;
  std::printf("%s: %d walks of the scene in %d frames\n", GetParam().Name.c_str(), checker.Walks, checker.Frames);
  ASSERT_GT(checker.Frames, 600);
  // Walked again when pieces go (a gate passed, a crate broken), never frame by frame.
  EXPECT_LT(checker.Walks * 10, checker.Frames) << checker.Walks << " walks in " << checker.Frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Shipped, BotPlaysShippedLevel, ::testing::ValuesIn(ShippedLevels()),
                         [](const ::testing::TestParamInfo<LevelListEntry>& param) { return LevelTestName(param.param); });

}  // namespace
}  // namespace tb::e2e
