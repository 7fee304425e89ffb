#include "app/HeadlessLevelRun.h"

#include "app/AppSetup.h"
#include "app/LevelRunTracker.h"
#include "bot/Bot.h"
#include "engine/FrameTimer.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelList.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelEnemySpawner.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/PhysicsWorld.h"
#include "platform/AppRunner.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tb {

namespace {

// How long a run without input watches a cannon that waits for a touch before it ends (the
// marbles that merge on their way in still reach it).
constexpr double kWaitForTouch = 1.0;

/// Listens on the game's bus for the level and for the end of its run.
class OutcomeWatcher {
 public:
  explicit OutcomeWatcher(const World& world) : _world(world) {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.Bind<GameEvents::LevelSkipped>(this, &OutcomeWatcher::OnLevelSkipped);
    bus.Bind<GameEvents::LevelLoaded>(this, &OutcomeWatcher::OnLevelLoaded);
    bus.Bind<GameEvents::Completed>(this, &OutcomeWatcher::OnCompleted);
    bus.Bind<GameEvents::Failed>(this, &OutcomeWatcher::OnFailed);
  }
  ~OutcomeWatcher() {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.UnBind<GameEvents::LevelSkipped>(this, &OutcomeWatcher::OnLevelSkipped);
    bus.UnBind<GameEvents::LevelLoaded>(this, &OutcomeWatcher::OnLevelLoaded);
    bus.UnBind<GameEvents::Completed>(this, &OutcomeWatcher::OnCompleted);
    bus.UnBind<GameEvents::Failed>(this, &OutcomeWatcher::OnFailed);
  }
  OutcomeWatcher(const OutcomeWatcher&) = delete;
  OutcomeWatcher& operator=(const OutcomeWatcher&) = delete;

  void OnLevelSkipped(GameEvents::LevelSkipped e) { Skipped.push_back({e.TemplateIndex, e.Template}); }
  void OnLevelLoaded(GameEvents::LevelLoaded e) {
    Level = e.Level;
    if (const LevelComponent* level = e.LevelComponent.Get()) {
      const GameObject& root = level->GetGameObject();
      Template = root.Name();
      // The launcher has put the saved creature into the scene while the level was made.
      if (SkateLauncher* launcher = _world.FindObjectOfType<SkateLauncher>()) {
        if (VoxelObjectComponent* creature = launcher->Creature()) {
          Creature = creature;
          CreatureId = launcher->CurrentEnemyId();
          HealthBefore = creature->GetHealth();
        }
      }
      // The cannon's arena put the saved creature in the same way.
      if (VoxelEnemySpawner* spawner = _world.FindObjectOfType<VoxelEnemySpawner>()) {
        if (VoxelObjectComponent* creature = spawner->Creature()) {
          Creature = creature;
          CreatureId = spawner->CurrentEnemyId();
          HealthBefore = creature->GetHealth();
        }
      }
      if (CannonController* cannon = _world.FindObjectOfType<CannonController>()) Cannon = cannon;
      const std::string mode = LevelModeOf(root);
      if (mode.rfind("cube", 0) == 0) {
        Mode = "cube";
      } else if (mode.rfind("skater", 0) == 0) {
        Mode = "skater";
      } else if (mode.rfind("marble", 0) == 0) {
        Mode = "marble";
      } else {
        Mode = mode.find("2048") != std::string::npos ? "2048" : mode.find("size") != std::string::npos ? "size" : "board";
      }
    }
  }
  void OnCompleted(GameEvents::Completed) {
    if (Outcome.empty()) Outcome = "completed";
  }
  void OnFailed(GameEvents::Failed) {
    if (Outcome.empty()) Outcome = "failed";
  }

  int Level = 0;
  std::string Template, Mode, Outcome;
  std::vector<HeadlessLevelRun::Summary::SkippedLevel> Skipped;
  Handle<VoxelObjectComponent> Creature;
  Handle<CannonController> Cannon;
  int CreatureId = 0, HealthBefore = 0;

 private:
  const World& _world;
};

}  // namespace

std::string HeadlessLevelRun::Summary::JsonLine() const {
  const std::string balls = Cannon ? fmt::format(R"(,"balls":{0},"fired":{1})", Cannon->Received, Cannon->Fired) : std::string();
  const std::string creature =
      Creature ? fmt::format(R"(,"creature":{{"id":{0},"health_before":{1},"health_after":{2}}})", Creature->Id,
                             Creature->HealthBefore, Creature->HealthAfter)
               : std::string();
  std::string skipped;
  for (const SkippedLevel& s : Skipped) {
    skipped += fmt::format(R"({0}{{"index":{1},"template":{2}}})", skipped.empty() ? "" : ",", s.Index, nlohmann::json(s.Template).dump());
  }
  if (!skipped.empty()) skipped = R"(,"skipped":[)" + skipped + "]";
  std::string rider;
  if (Number) rider += fmt::format(R"(,"number":{0})", *Number);
  if (Board) rider += fmt::format(R"(,"board":{0:.2f})", *Board);
  if (Closest) rider += fmt::format(R"(,"closest":{{"margin":{0:.2f},"volume":{1}}})", *Closest, nlohmann::json(ClosestTo).dump());
  return fmt::format(R"({{"level":{0},"template":{1},"mode":{2},"outcome":{3},"sim_seconds":{4:.3f},"frames":{5}{6}{7}{8}{9},"bullet_s":{10:.4f}}})",
                     Level, nlohmann::json(Template).dump(), nlohmann::json(Mode).dump(), nlohmann::json(Outcome).dump(), SimSeconds,
                     Frames, skipped, balls, creature, rider, BulletSeconds);
}

HeadlessLevelRun::Summary HeadlessLevelRun::Run(World& world, const Config& config) {
  Summary summary;
  Random::SetSeed(config.Seed);
  OutcomeWatcher watcher(world);
  LevelRunTracker tracker(world);
  watcher.Level = SaveData::Progression::Load().CurrentLevel;  // until the level is announced
  // With no autopilot the finger still taps the start screen once, as the level waits for it,
  // and then stays off the glass.
  world.Service<Bot>().OnlyStart = !config.Bot;
  AppRunner::SetUpScreen(world, config.Width, config.Height, config.SafeArea);
  summary.Started = world.LoadSceneNow(config.FirstScene);
  const FrameTimer& timer = world.Service<FrameTimer>();
  if (summary.Started) {
    double waitingSince = -1.0;
    while (watcher.Outcome.empty() && !world.QuitRequested() && world.GetClock().TimeSinceStart < config.Timeout - 1e-9) {
      world.Frame(config.FrameTime);
      tracker.Sample();
      ++summary.Frames;
      // Without a finger the marble cannon would wait for ever: it fires only when the
      // creature is touched. The run ends there, a moment after the hand-over is done.
      const CannonController* cannon = watcher.Cannon.Get();
      if (config.Bot || !cannon || !cannon->AwaitsTouch()) {
        waitingSince = -1.0;
      } else if (waitingSince < 0.0) {
        waitingSince = world.GetClock().TimeSinceStart;
      } else if (world.GetClock().TimeSinceStart - waitingSince >= kWaitForTouch) {
        watcher.Outcome = "waiting";
      }
    }
  }
  summary.Level = watcher.Level;
  summary.Template = watcher.Template;
  summary.Mode = watcher.Mode;
  summary.Skipped = watcher.Skipped;
  summary.Outcome = watcher.Outcome.empty() ? "timeout" : watcher.Outcome;
  summary.SimSeconds = world.GetClock().TimeSinceStart;
  if (const CannonController* cannon = watcher.Cannon.Get()) summary.Cannon = Summary::CannonBalls{cannon->Received(), cannon->Fired()};
  if (const auto& closest = tracker.Closest()) {
    summary.Closest = closest->Margin;
    summary.ClosestTo = closest->Volume;
  }
  summary.Number = tracker.Number();
  summary.Board = tracker.Board();
  if (watcher.HealthBefore > 0 || watcher.Creature) {
    const int after = watcher.Creature ? watcher.Creature->GetHealth() : 0;
    summary.Creature = Summary::CreatureHealth{watcher.CreatureId, watcher.HealthBefore, std::max(after, 0)};
  }
  summary.BulletSeconds = world.Service<PhysicsWorld>().GetStats().BulletStepSeconds;
  // Wall time, so not in the summary beside Bullet's share (the rest of the line is the same
  // for the same run on any machine).
  Log::Info("Simulated {0} frames at {1:.1f} us a frame", timer.Frames(), timer.MeanMicros());
  return summary;
}

}  // namespace tb
