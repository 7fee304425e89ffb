// What a player meets in each shipped level: its start screen waits for the first touch, the
// autopilot taps it once as a player would (and leaves a switch on it alone), and the
// completion card says what the level earned.

#include "ShippedGame.h"

#include "bot/Bot.h"
#include "engine/HeadlessRunner.h"
#include "game/core/GameManager.h"
#include "game/cube/CubeController.h"
#include "game/flow/UIHandler.h"
#include "game/skate/SkateTubeController.h"
#include "platform/AppRunner.h"
#include "render/ui/Button.h"
#include "render/ui/Image.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"

#include <map>

namespace tb::e2e {
namespace {

// Before a scene has made a GameManager this answers false instead of dereferencing null, so it
// can serve as a RunUntil condition from the first frame on.
bool Playing() {
  const GameManager* gm = GameManager::Instance().Get();
  return gm && gm->GetState() == GameStateEnum::Playing;
}

// A missing object and an object without a UIText both give "(none)", so a wrong path fails as a
// readable text mismatch and stays distinct from a label that is empty.
std::string TextAt(ShippedGame& game, const std::string& path) {
  GameObject* o = game.At(path);
  const UIText* text = o ? o->GetComponent<UIText>() : nullptr;
  return text ? text->GetText() : "(none)";
}

TEST(FirstMinute, EveryLevelOpensOnItsStartScreenAndATouchStartsIt) {
  for (const LevelListEntry& level : ShippedLevels()) {
    SCOPED_TRACE(testing::PrintToString(level));
    ShippedGame game(level.Index);
    World& world = game.GetWorld();
    AppRunner::SetUpScreen(world, 540, 1170, std::nullopt);
    ASSERT_TRUE(world.LoadSceneNow("boot"));
    // The UI may take some frames to appear after the boot scene loads, and the lookups below
    // dereference its objects, so the test stops here if it has not come within 3 s.
    ASSERT_TRUE(game.RunUntil([&] { return world.FindObjectOfType<UIHandler>() != nullptr; }, 3.0f));
    // A condition that never holds makes RunUntil simply play out the given time; its false result
    // means nothing here.
    game.RunUntil([] { return false; }, 2.0f);
    EXPECT_FALSE(Playing()) << "nothing moves before the player touches the screen";
    EXPECT_TRUE(game.At("UI/SafeArea/StartScreen")->ActiveInHierarchy());
    // Indices count from 0 and the label from 1: index 0 must read "Level 1".
    EXPECT_EQ(TextAt(game, "UI/SafeArea/StartScreen/Level"), "Level " + std::to_string(level.Index + 1));
    ScriptedFinger finger(world);
    finger.PressAt(0.5f);
    // The press takes effect while a frame runs, so one frame has to pass before the state is
    // checked.
    game.RunUntil([] { return false; }, game.FrameTime());
    EXPECT_TRUE(Playing());
    EXPECT_FALSE(game.At("UI/SafeArea/StartScreen")->ActiveInHierarchy());
  }
}

TEST(FirstMinute, TheBotTapsTheStartScreenOnceAndLeavesItsSwitchAlone) {
  ShippedGame game(0);
  World& world = game.GetWorld();
  // The call is made for its effect, to have the bot in this world before the scene loads; the
  // returned reference is not needed.
  world.Service<Bot>();
  AppRunner::SetUpScreen(world, 540, 1170, std::nullopt);
  ASSERT_TRUE(world.LoadSceneNow("boot"));
  ASSERT_TRUE(game.RunUntil([&] { return world.FindObjectOfType<UIHandler>() != nullptr; }, 3.0f));
  // A switch in the start screen's corner, as a sound button would sit.
  GameObject& corner = world.CreateObject("Switch", &game.At("UI/SafeArea/StartScreen")->GetTransform());
  auto& rect = corner.AddComponent<RectTransform>();
  // Both anchors and the pivot at (1, 1) pin the switch's own corner to the parent's, so its 160
  // by 160 square extends inward over the start screen.
  rect.SetAnchors({1, 1}, {1, 1});
  rect.Pivot = {1, 1};
  rect.SizeDelta = {160, 160};
  corner.AddComponent<Image>();
  int switched = 0;
  corner.AddComponent<Button>().AddListener([&] { ++switched; });

  // This is the world's clock, not wall time, so a slow machine does not stretch the measured
  // wait.
  const double shown = world.GetClock().TimeSinceStart;
  ASSERT_TRUE(game.RunUntil(Playing, 3.0f));
  const double waited = world.GetClock().TimeSinceStart - shown;
  EXPECT_GE(waited, 0.9) << "it looks at the screen a moment first";
  EXPECT_LE(waited, 1.3);
  // Riding on for five more seconds also catches a late tap that would reach the switch.
  game.RunUntil([] { return false; }, 5.0f);
  EXPECT_EQ(switched, 0);
  EXPECT_TRUE(Playing()) << "and it rides on";
}

TEST(FirstMinute, TheCompletionCardSaysWhatTheLevelEarned) {
  // The first level of each kind.
  std::map<std::string, int> kinds;
  for (const LevelListEntry& level : ShippedLevels()) {
    const std::string& m = level.Mode;
    // The first matching word decides, so the order of the tests matters for a mode that holds two
    // of them; a mode with none of them counts as "board".
    const std::string kind = m.find("voxel") != std::string::npos    ? "creature"
                             : m.find("marble") != std::string::npos ? "marble"
                             : m.find("cube") != std::string::npos   ? "cube"
                             : m.find("skater") != std::string::npos ? "skater"
                             : m.find("2048") != std::string::npos   ? "2048"
                             : m.find("size") != std::string::npos   ? "size"
                                                                     : "board";
    // emplace leaves an existing key alone, so later levels of a kind do not replace its first.
    kinds.emplace(kind, level.Index);
  }
  // Without this check, a kind that no level has would just be skipped by the loop below.
  ASSERT_EQ(kinds.size(), 7u);
  for (const auto& [kind, index] : kinds) {
    SCOPED_TRACE(kind);
    ShippedGame game(index);
    const HeadlessLevelRun::Summary summary = game.Play(true);
    ASSERT_EQ(summary.Outcome, "completed");
    World& world = game.GetWorld();
    const std::string value = TextAt(game, "UI/SafeArea/CompleteScreen/Card/Value");
    const std::string caption = TextAt(game, "UI/SafeArea/CompleteScreen/Card/Caption");
    if (kind == "board" || kind == "skater") {
      EXPECT_EQ(caption, "BOARD LENGTH");
      ASSERT_FALSE(value.empty());
      EXPECT_EQ(value[0], 'x') << value;
    } else if (kind == "size" || kind == "2048") {
      const SkateTubeController* rider = world.FindObjectOfType<SkateTubeController>();
      ASSERT_NE(rider, nullptr);
      EXPECT_EQ(caption, "YOUR NUMBER");
      // The 2048 card shows a power of two: a rider number of 5 must read "32", while in a size
      // level the same 5 reads "5".
      EXPECT_EQ(value, std::to_string(kind == "2048" ? 1 << rider->GetNumber() : rider->GetNumber()));
    } else if (kind == "cube") {
      EXPECT_EQ(caption, "YOUR NUMBER");
      EXPECT_EQ(value, std::to_string(world.FindObjectOfType<CubeController>()->GetNumber()));
    } else {
      ASSERT_TRUE(summary.Creature.has_value());
      // Creature and marble levels both come here: health going from 100 to 40 must read "60".
      EXPECT_EQ(value, std::to_string(summary.Creature->HealthBefore - summary.Creature->HealthAfter));
      // Equal texts alone would also pass for "0", a run that never hurt the creature.
      EXPECT_GT(std::stoi(value), 0);
      if (kind == "marble") {
        ASSERT_TRUE(summary.Cannon.has_value());
        // With 12 balls fired out of 20 received, the caption ends in "12 OF 20 BALLS FIRED".
        EXPECT_EQ(caption, "CREATURE DAMAGE, " + std::to_string(summary.Cannon->Fired) + " OF " + std::to_string(summary.Cannon->Received) +
                               " BALLS FIRED");
      } else {
        EXPECT_EQ(caption, "CREATURE DAMAGE");
      }
    }
  }
}

}  // namespace
}  // namespace tb::e2e
