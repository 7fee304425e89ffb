/*
 * Drives a GameManager through the shared message bus and checks its state, haptic cues, scene
 * reloads, duplicates and the quit key. Each test begins with a stub "game" scene already loaded,
 * holding one manager and one haptics player. Messages take effect inside Send, while reloads,
 * component removal and key handling show only after World::Frame, so the place of each Frame call
 * matters.
 */
#include "GameTestSupport.h"

#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/HapticsPlayer.h"
#include "game/core/MessageBusStatic.h"

namespace tb {
namespace {

using namespace GameEvents;

struct GameManagerTest : test::GameTest {
  World world;
  MessageBus& bus = MessageBusStatic::Bus();

  GameManagerTest() {
    world.RegisterScene("game", [](World& w, const std::string&) {
      GameObject& o = w.CreateObject("GameManager");
      auto& h = o.AddComponent<HapticsPlayer>();
      h.HapticsEnabled = true;
      for (auto* p : {&h.LightImpact, &h.Success, &h.Failure, &h.Selection, &h.Warning}) *p = {1.0f, 0.5f, 0.1f};
      // Success alone gets this Duration, so the 0.2 read back from the device identifies the
      // preset that played.
      h.Success.Duration = 0.2f;
      o.AddComponent<GameManager>();
      return true;
    });
    // Loads at once without running a frame, so tests start with haptics still enabled.
    world.LoadSceneNow("game");
  }
  // Looks the manager up on each call, because a reload replaces it and a kept reference would
  // dangle. It needs a live instance.
  GameManager& Manager() { return *GameManager::Instance(); }
};

TEST_F(GameManagerTest, StartsInMenuAndFollowsStartFailureAndCompletion) {
  EXPECT_EQ(Manager().GetState(), GameStateEnum::Menu);
  bus.Send(Start{0});
  EXPECT_EQ(Manager().GetState(), GameStateEnum::Playing);
  EXPECT_EQ(log.Count("GAME STARTED"), 1);

  // Failure and completion go back to Menu from every state.
  for (GameStateEnum from : {GameStateEnum::Playing, GameStateEnum::WaitForShooting, GameStateEnum::Shooting}) {
    Manager().SetState(from);
    bus.Send(Failed{0});
    EXPECT_EQ(Manager().GetState(), GameStateEnum::Menu);
    // The failure has just returned the manager to Menu, so the state is set again to test
    // completion from the same start.
    Manager().SetState(from);
    bus.Send(Completed{0});
    EXPECT_EQ(Manager().GetState(), GameStateEnum::Menu);
  }
  bus.Send(Failed{0});  // a failure after a completion stays in Menu
  EXPECT_EQ(Manager().GetState(), GameStateEnum::Menu);
}

TEST_F(GameManagerTest, CuesPlayUntilTheFirstFrameSwitchesHapticsOff) {
  bus.Send(Completed{0});
  ASSERT_EQ(haptics.Played.size(), 1u);
  EXPECT_FLOAT_EQ(haptics.Played[0].Duration, 0.2f) << "the success preset";
  world.Frame(0.01f);
  EXPECT_FALSE(HapticsPlayer::Instance()->HapticsEnabled);
  bus.Send(Start{0});
  bus.Send(Failed{0});
  bus.Send(Completed{0});
  // The one entry is the cue from before the frame; the three later messages added nothing.
  EXPECT_EQ(haptics.Played.size(), 1u);
}

TEST_F(GameManagerTest, RestartAndContinueReloadTheActiveSceneWithAFreshManager) {
  for (bool restart : {true, false}) {
    // A Handle turns false once its manager is destroyed, so it can be tested after the reload,
    // which a raw pointer could not. The second pass starts from the manager that the first pass
    // created.
    Handle<GameManager> before = GameManager::Instance();
    before->SetState(GameStateEnum::Playing);
    if (restart) bus.Send(Restart{0}); else bus.Send(Continue{});
    EXPECT_TRUE(before) << "the reload waits for the end of the frame";
    world.Frame(0.01f);
    EXPECT_FALSE(before);
    ASSERT_TRUE(GameManager::Instance()) << "the new manager takes over from the destroyed one";
    EXPECT_EQ(Manager().GetState(), GameStateEnum::Menu);
    EXPECT_EQ(world.ActiveScene()->Name, "game");
  }
  // The destroyed managers unbound themselves: one Start reaches the one live manager.
  log.Clear();
  bus.Send(Start{0});
  EXPECT_EQ(log.Count("GAME STARTED"), 1);
}

TEST_F(GameManagerTest, ASecondManagerDoesNotTakeOverAndIsRemovedAtTheEndOfTheFrame) {
  GameManager* first = &Manager();
  GameObject& other = world.CreateObject("Other");
  other.AddComponent<GameManager>();
  EXPECT_EQ(GameManager::Instance().Get(), first);
  bus.Send(Start{0});
  // One log line comes from each manager, since both are bound to the bus until the frame ends.
  EXPECT_EQ(log.Count("GAME STARTED"), 2) << "the duplicate handles events until it is removed";
  world.Frame(0.01f);
  EXPECT_EQ(other.GetComponent<GameManager>(), nullptr);
  EXPECT_NE(world.Find("Other"), nullptr) << "only the component goes, not its object";
  log.Clear();
  bus.Send(Start{0});
  EXPECT_EQ(log.Count("GAME STARTED"), 1);
}

TEST_F(GameManagerTest, HoldingTheBackKeyQuitsInAnyState) {
  // A frame without the key comes first, to show that the quit request below comes from the key
  // press.
  world.Frame(0.01f);
  EXPECT_FALSE(world.QuitRequested());
  Manager().SetState(GameStateEnum::Shooting);
  world.GetInput().KeyDown(Key::Escape);
  world.Frame(0.01f);
  EXPECT_TRUE(world.QuitRequested());
}

}  // namespace
}  // namespace tb
