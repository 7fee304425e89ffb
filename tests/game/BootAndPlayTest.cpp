// The whole flow headless, from the shipped boot scene: boot, game scene, level, start,
// completion, continue, failure, restart, and what the analytics file and the save hold.

#include "GameTestSupport.h"

#include "engine/Animator.h"
#include "engine/Clock.h"
#include "engine/HeadlessRunner.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "render/ui/Graphic.h"
#include "render/ui/UIText.h"
#include "render/ui/UiEventSystem.h"

#include <nlohmann/json.hpp>

namespace tb {
namespace {

using namespace GameEvents;

struct BootAndPlayTest : test::GameContentTest {
  // Turns each line of the file into "report level", such as "failed 1". The time differs from run
  // to run, so it is only checked to be a string.
  std::vector<std::string> AnalyticsReports() {
    std::vector<std::string> out;
    for (const std::string& line : test::ReadLines(data.Path() / "analytics.jsonl")) {
      const auto json = nlohmann::json::parse(line);
      out.push_back(json.at("report").get<std::string>() + " " + std::to_string(json.at("level").get<int64_t>()));
      EXPECT_TRUE(json.at("time").is_string());
    }
    return out;
  }
  bool Active(const std::string& path) {
    GameObject* o = At(path);
    // An object that does not exist counts as inactive, and so does one whose parent is switched
    // off.
    return o && o->ActiveInHierarchy();
  }
  // Counts matching log lines, so a second load of the same level can be told from the first.
  int LoadsOf(int level, int index) {
    return log.Count("Load level from prefab " + std::to_string(level) + ", level index: " + std::to_string(index));
  }
};

TEST_F(BootAndPlayTest, BootPlaysCompletesContinuesFailsAndRestarts) {
  ASSERT_TRUE(world->LoadSceneNow("boot"));
  for (const LogLine& l : log.Lines()) EXPECT_NE(l.Level, LogLevel::Error) << l.Text;
  EXPECT_TRUE(log.Contains("Voxel version updated, reset data"));
  EXPECT_EQ(Prefs::Current().GetString("VoxelEnemyData"), R"({"Version":2,"CurrentEnemyId":0,"VoxelEnemy":{}})");

  // The SDK is ready a frame after it started, and the game scene follows 0.33 s later.
  EXPECT_FALSE(log.Contains("Mirelle ready"));
  ASSERT_TRUE(RunUntil([&] { return log.Contains("Mirelle ready"); }, 1.0f));
  const float readyAt = Time::Now();
  ASSERT_TRUE(RunUntil([&] { return world->IsSceneLoaded("game"); }, 2.0f));
  // The two bounds frame the delay: not before 0.33 s, and at most one frame after it, since the
  // switch can only happen on a frame.
  EXPECT_GE(Time::Now() - readyAt, 0.33f - 1e-4f);
  EXPECT_LE(Time::Now() - readyAt, 0.33f + frameTime + 1e-4f);
  EXPECT_FALSE(world->IsSceneLoaded("boot"));
  EXPECT_NE(world->Find("Analytics"), nullptr) << "the analytics bridge survives the switch";

  // The first frame of the game scene: the level, and the start screen waiting for a touch.
  EXPECT_EQ(log.Count("GAME STARTED"), 0);
  // A condition that stays false makes RunUntil a plain wait for the given time. The same form is
  // used throughout these tests.
  RunUntil([] { return false; }, frameTime);
  EXPECT_EQ(LoadsOf(0, 0), 1);
  EXPECT_EQ(test::LevelProbe::Journal(), (std::vector<std::string>{"loaded 0 with level"}));
  RunUntil([] { return false; }, 1.0f);
  EXPECT_EQ(log.Count("GAME STARTED"), 0) << "nothing starts before the player touches the screen";
  EXPECT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Menu);
  EXPECT_TRUE(Active("UI/SafeArea/StartScreen"));
  // Levels are counted from 0 in events and in the save, while the screen shows the number plus
  // one.
  EXPECT_EQ(At("UI/SafeArea/StartScreen/Level")->GetComponent<UIText>()->GetText(), "Level 1");
  TouchToStart();
  EXPECT_EQ(test::LevelProbe::Journal(), (std::vector<std::string>{"loaded 0 with level", "start 0"}));
  EXPECT_EQ(log.Count("GAME STARTED"), 1);
  EXPECT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Playing);
  EXPECT_NE(world->Find("Level1"), nullptr) << "the level keeps its template's name";
  EXPECT_EQ(LevelText(), "Level 1");
  EXPECT_FALSE(Active("UI/SafeArea/StartScreen"));
  EXPECT_TRUE(Active("UI/SafeArea/GamePlayScreen"));

  // Two senders complete the level: it advances and saves once.
  MessageBusStatic::Bus().Send(Completed{0});
  MessageBusStatic::Bus().Send(Completed{0});
  // The progression is stored as JSON text inside a JSON string, which is why its quotes appear
  // escaped in the preferences file. A value of 1 after two Completed events shows that the level
  // advanced by one step.
  EXPECT_EQ(test::ReadFile(data.Path() / "prefs.json").find(R"("Progression":"{\"CurrentLevel\":1}")") != std::string::npos, true);
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, 1);
  EXPECT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Menu);
  EXPECT_TRUE(Active("UI/SafeArea/CompleteScreen"));
  EXPECT_EQ(LevelText(), "Level 1") << "the label keeps the number of the level played";

  // The continue button reloads the scene with the next level, once the card has come in.
  RunUntil([] { return false; }, 0.6f);
  // The button is tapped only after 0.6 s, because the card needs time to come in. The single
  // frame after the tap is enough for the scene to reload.
  Tap("UI/SafeArea/CompleteScreen/Card/ContinueButton");
  RunUntil([] { return false; }, frameTime);
  EXPECT_EQ(LoadsOf(1, 1), 1);
  EXPECT_NE(world->Find("Level2"), nullptr);
  EXPECT_EQ(world->Find("Level1"), nullptr);
  EXPECT_EQ(LevelText(), "Level 2");
  EXPECT_FALSE(Active("UI/SafeArea/CompleteScreen"));
  EXPECT_TRUE(Active("UI/SafeArea/StartScreen")) << "every level opens on its start screen";
  TouchToStart();
  EXPECT_EQ(log.Count("GAME STARTED"), 2);

  // A failure shows the failure screen; restart plays the same level again.
  MessageBusStatic::Bus().Send(Failed{1});
  EXPECT_TRUE(Active("UI/SafeArea/FailureScreen"));
  EXPECT_FALSE(Active("UI/SafeArea/CompleteScreen"));
  RunUntil([] { return false; }, 1.0f);
  Tap("UI/SafeArea/FailureScreen/Card/RestartButton");
  RunUntil([] { return false; }, frameTime);
  EXPECT_EQ(LoadsOf(1, 1), 2);
  EXPECT_EQ(LevelText(), "Level 2");
  EXPECT_EQ(SaveData::Progression::Load().CurrentLevel, 1);
  EXPECT_FALSE(Active("UI/SafeArea/FailureScreen"));

  // The duplicate Completed left a single "completed 0". The last "started 1" comes from the
  // reload after the restart, without a touch, because a level is reported as started when it is
  // loaded.
  EXPECT_EQ(AnalyticsReports(),
            (std::vector<std::string>{"started 0", "completed 0", "started 1", "failed 1", "revived 1", "started 1"}));
  for (const LogLine& l : log.Lines()) EXPECT_NE(l.Level, LogLevel::Error) << l.Text;
}

TEST_F(BootAndPlayTest, TheFailureCardLiesOverTheCompletionCard) {
  ASSERT_TRUE(world->LoadSceneNow("game"));
  RunUntil([] { return false; }, frameTime);
  TouchToStart();
  // Both events are sent with no frame between them, so the two cards are up together and only
  // their drawing order decides which one a touch reaches.
  MessageBusStatic::Bus().Send(Completed{0});
  MessageBusStatic::Bus().Send(Failed{1});
  RunUntil([] { return false; }, 1.0f);
  ASSERT_TRUE(Active("UI/SafeArea/CompleteScreen"));
  ASSERT_TRUE(Active("UI/SafeArea/FailureScreen"));
  // What a touch in the middle of the screen lands on is the top-most card's.
  const ScreenState& screen = world->GetScreen();
  Graphic* hit = world->Service<UiEventSystem>().Raycast({screen.Width * 0.5f, screen.Height * 0.5f});
  ASSERT_NE(hit, nullptr);
  const Transform* failure = &At("UI/SafeArea/FailureScreen")->GetTransform();
  bool underFailure = false;
  // The ray may land on a graphic deep inside the card, so the loop climbs through the parents and
  // accepts the hit if the failure screen is among them.
  for (const Transform* t = &hit->GetTransform(); t; t = t->Parent()) underFailure = underFailure || t == failure;
  EXPECT_TRUE(underFailure) << hit->GetGameObject().Name();
}

TEST_F(BootAndPlayTest, TheHandFollowsTheFingerAndShowsOnlyWhilePressed) {
  ASSERT_TRUE(world->LoadSceneNow("game"));
  RunUntil([] { return false; }, frameTime);
  EXPECT_FALSE(Active("UI/Hand"));
  ScriptedFinger finger(*world);
  // The finger goes down in one place and then moves, so the position checked below must come from
  // following it and not from the first press.
  finger.PressAtPixels({100.0f, 300.0f});
  RunUntil([] { return false; }, frameTime);
  ASSERT_TRUE(Active("UI/Hand"));
  const Animator* press = At("UI/Hand")->GetComponent<Animator>();
  ASSERT_NE(press, nullptr);
  EXPECT_TRUE(press->GetBool("Down")) << "the hand presses down with the finger";
  finger.MoveToPixels({400.0f, 700.0f});
  RunUntil([] { return false; }, 2 * frameTime);
  // The hand's position is compared directly with the finger's pixel coordinates, to within half a
  // pixel.
  const Vec3 at = At("UI/Hand")->GetTransform().Position();
  EXPECT_NEAR(at.x, 400.0f, 0.5f);
  EXPECT_NEAR(at.y, 700.0f, 0.5f);
  finger.Release();
  RunUntil([] { return false; }, frameTime);
  EXPECT_FALSE(Active("UI/Hand"));
  // Releasing hides the hand without destroying it, so the animator found earlier can still be
  // read, and its flag has to be cleared as well.
  EXPECT_FALSE(press->GetBool("Down"));
}

}  // namespace
}  // namespace tb
