// Failures as a player meets them in the shipped levels: steering into a fail volume ends the
// run at once with the failure screen; falling off the rails ends it 2.5 s after the fall.

#include "ShippedGame.h"

#include "bot/Bot.h"
#include "bot/BotPerception.h"
#include "engine/Clock.h"
#include "engine/HeadlessRunner.h"
#include "engine/Log.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"

#include <algorithm>
#include <optional>

namespace tb::e2e {
namespace {

/// Notes when the game announced a failure or a completion.
struct EndWatcher {
  EndWatcher() {
    MessageBusStatic::Bus().Bind<GameEvents::Failed>(this, &EndWatcher::OnFailed);
    MessageBusStatic::Bus().Bind<GameEvents::Completed>(this, &EndWatcher::OnCompleted);
  }
  ~EndWatcher() {
    MessageBusStatic::Bus().UnBind<GameEvents::Failed>(this, &EndWatcher::OnFailed);
    MessageBusStatic::Bus().UnBind<GameEvents::Completed>(this, &EndWatcher::OnCompleted);
  }
  void OnFailed(GameEvents::Failed) {
    if (!FailedAt) FailedAt = Time::Now();
  }
  void OnCompleted(GameEvents::Completed) { Completed = true; }
  std::optional<float> FailedAt;
  bool Completed = false;
};

/// The first shipped level whose scene holds objects tagged `tag`, or -1.
int FirstLevelWith(const char* tag) {
  for (const LevelListEntry& level : ShippedLevels()) {
    ShippedGame game(level.Index);
    if (game.StartLevel() && !game.GetWorld().FindObjectsWithTag(tag).empty()) return level.Index;
  }
  return -1;
}

TEST(FailureFlow, SteeringIntoAFailVolumeFailsAtOnceAndShowsTheFailureScreen) {
  const int level = FirstLevelWith(R::Tag::Fail);
  ASSERT_GE(level, 0) << "no shipped level has a fail volume";
  ShippedGame game(level);
  EndWatcher end;
  ASSERT_TRUE(game.StartLevel());
  ASSERT_FALSE(game.At("UI/SafeArea/FailureScreen")->ActiveInHierarchy());

  // A finger that aims the rider at the nearest fail volume ahead, by what the screen shows.
  ScriptedFinger finger(game.GetWorld());
  BotPerception eyes;
  finger.PressAt(0.5f);
  float x = 0.5f;
  const bool failed = game.RunUntil(
      [&] {
        const BotPerception::View view = eyes.Look(game.GetWorld(), static_cast<double>(Time::Now()));
        auto fail = std::find_if(view.Pieces.begin(), view.Pieces.end(),
                                 [](const BotPerception::Piece& p) { return p.Kind == BotPerception::PieceKind::Fail && p.AheadFar > 0.0f; });
        if (fail != view.Pieces.end() && !fail->FullCircle) {
          x = std::clamp(x + std::clamp((fail->AngleMid() - view.RiderAngle) / 300.0f, -0.05f, 0.05f), 0.05f, 0.95f);
          finger.MoveTo(x);
        }
        return end.FailedAt.has_value() || end.Completed;
      },
      240.0f);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(end.FailedAt.has_value()) << "the rider got through every fail volume";
  game.RunUntil([] { return false; }, game.FrameTime());
  EXPECT_TRUE(game.At("UI/SafeArea/FailureScreen")->ActiveInHierarchy());
  EXPECT_FALSE(game.At("UI/SafeArea/CompleteScreen")->ActiveInHierarchy());
}

TEST(FailureFlow, AFallFromTheRailsFailsTwoAndAHalfSecondsLater) {
  const int level = FirstLevelWith(R::Tag::Rail);
  ASSERT_GE(level, 0) << "no shipped level has rails";
  ShippedGame game(level);
  LogCapture log;
  EndWatcher end;
  ASSERT_TRUE(game.StartLevel());

  // The bot rides up to the rails and stays on them for a second.
  Bot& bot = game.GetWorld().Service<Bot>();
  float railsSince = -1.0f;
  ASSERT_TRUE(game.RunUntil(
      [&] {
        if (!log.Contains("Rails controller enabled")) return false;
        if (railsSince < 0.0f) railsSince = Time::Now();
        return Time::Now() - railsSince > 1.0f;
      },
      240.0f))
      << "the bot never got onto the rails";
  ASSERT_FALSE(end.FailedAt.has_value()) << "the bot fell on its own";

  // Then the finger drags the board off to one side.
  bot.Paused = true;
  ScriptedFinger finger(game.GetWorld());
  finger.PressAt(0.1f);
  game.RunUntil([] { return false; }, 2 * game.FrameTime());
  finger.MoveTo(0.9f);
  float fellAt = -1.0f;
  ASSERT_TRUE(game.RunUntil(
      [&] {
        if (fellAt < 0.0f && (log.Contains("Not touching left rail") || log.Contains("Not touching right rail"))) fellAt = Time::Now();
        return end.FailedAt.has_value();
      },
      10.0f));
  ASSERT_GE(fellAt, 0.0f);
  EXPECT_NEAR(*end.FailedAt - fellAt, 2.5f, 2.0f * game.FrameTime());
}

}  // namespace
}  // namespace tb::e2e
