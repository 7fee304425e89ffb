/*
 * Runs the game frame by frame with the autopilot and reports its state through a callback. Three
 * clocks are in play: wall time ends the run and spaces the samples, game time limits a level, and
 * a frame count delays the look at a newly loaded level. LevelCounter gathers the bus events while
 * a frame runs, and the loop in Run reads and clears its flags after that frame. Periodic samples
 * and level looks share one running Sample, but only a periodic sample resets the frame timings.
 */
#include "app/SoakRun.h"

#include "bot/Bot.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/PhysicsWorld.h"
#include "platform/AppRunner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tb {

namespace {

/// Counts the ends of levels the game announces on its bus.
class LevelCounter {
 public:
  LevelCounter() {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.Bind<GameEvents::LevelLoaded>(this, &LevelCounter::OnLevelLoaded);
    bus.Bind<GameEvents::Completed>(this, &LevelCounter::OnCompleted);
    bus.Bind<GameEvents::Failed>(this, &LevelCounter::OnFailed);
  }
  // The bus is reached statically and was bound to this object's address, so each binding is
  // undone before the counter goes; that address is also why copying is ruled out.
  ~LevelCounter() {
    MessageBus& bus = MessageBusStatic::Bus();
    bus.UnBind<GameEvents::LevelLoaded>(this, &LevelCounter::OnLevelLoaded);
    bus.UnBind<GameEvents::Completed>(this, &LevelCounter::OnCompleted);
    bus.UnBind<GameEvents::Failed>(this, &LevelCounter::OnFailed);
  }
  LevelCounter(const LevelCounter&) = delete;
  LevelCounter& operator=(const LevelCounter&) = delete;

  void OnLevelLoaded(GameEvents::LevelLoaded e) {
    Ended = false;
    Loaded = e.LevelComponent ? Handle<GameObject>(&e.LevelComponent->GetGameObject()) : Handle<GameObject>();
    // The name is copied now, so the look can still report it if the level's object is gone by
    // then.
    LoadedName = Loaded ? Loaded->Name() : std::string("(no level)");
    // Starts the wait for the look. Another load before the look starts it afresh, and the earlier
    // level gets none.
    LoadedFrames = 0;
  }
  void OnCompleted(GameEvents::Completed) { End(Completed); }
  void OnFailed(GameEvents::Failed) { End(Failed); }

  int Completed = 0, Failed = 0;
  bool Ended = false;  ///< the level now loaded has announced its end
  bool EndedNow = false;  ///< an end came since the caller last cleared it
  Handle<GameObject> Loaded;  ///< the level loaded last, until the caller has looked at it
  std::string LoadedName;
  int LoadedFrames = -1;      ///< frames since it was loaded; -1 once looked at

 private:
  void End(int& count) {
    // A level announces its end once; a second announcement of the same run is not a level.
    if (Ended) return;
    Ended = true;
    EndedNow = true;
    ++count;
  }
};

// Counts the root as well as its descendants: a root with two childless children gives 3.
long CountTree(const GameObject& root) {
  long n = 1;
  for (const Transform* child : root.GetTransform().Children()) n += CountTree(child->GetGameObject());
  return n;
}

}  // namespace

// The optional part carries its own leading comma because it goes in right before the closing
// brace. Names pass through dump(), which adds the quotes and escapes, so the format strings put
// none around them.
std::string SoakRun::Sample::JsonLine() const {
  std::string start =
      LevelStart.empty() ? std::string() : fmt::format(R"(,"start":{0},"level_objects":{1})", nlohmann::json(LevelStart).dump(), LevelObjects);
  if (!LevelStart.empty() && Creatures > 0) {
    start += fmt::format(R"(,"creature":{{"name":{0},"objects":{1},"voxels":{2},"loose":{3},"health":{4}}})",
                         nlohmann::json(CreatureName).dump(), CreatureObjects, CreatureVoxels, CreatureLoose, CreatureHealth);
  }
  return fmt::format(R"({{"wall_s":{0:.1f},"sim_s":{1:.1f},"frames":{2},"completed":{3},"failed":{4},"timeouts":{5},"level":{6},)"
                     R"("rss_mb":{7:.1f},"frame_ms":{8:.3f},"frame_ms_max":{9:.3f},"objects":{10},"bodies":{11},"static_colliders":{12}{13}}})",
                     WallSeconds, SimSeconds, Frames, Completed, Failed, TimedOut, SavedLevel, ResidentMb, FrameMs, FrameMsMax, Objects,
                     Bodies, StaticColliders, start);
}

void SoakRun::LookAtCreatures(const World& world, Sample& look) {
  // The fields are cleared first because the loop adds to them, and a caller may pass a look that
  // was filled before.
  look.Creatures = look.CreatureVoxels = look.CreatureLoose = look.CreatureHealth = 0;
  look.CreatureObjects = 0;
  look.CreatureName.clear();
  for (const VoxelObjectComponent* creature : world.FindObjectsOfType<VoxelObjectComponent>()) {
    if (look.Creatures++ == 0) look.CreatureName = creature->GetGameObject().Name();
    look.CreatureObjects += CountTree(creature->GetGameObject());
    for (const auto& [id, voxel] : creature->GetVoxels()) {
      // A voxel's handle can be empty, and a voxel under an inactive parent is left out even if
      // its own flag is on.
      if (const GameObject* object = voxel.Get(); object && object->ActiveInHierarchy()) ++look.CreatureVoxels;
    }
    look.CreatureLoose += static_cast<int>(creature->LooseCount());
    look.CreatureHealth += creature->GetHealth();
  }
}

double SoakRun::ResidentMegabytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  long size = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  if (read != 2) return 0.0;
  // The second field of statm counts pages, not bytes: 25600 pages of 4096 bytes are 100 MB.
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool SoakRun::Run(World& world, const Config& config, const std::function<void(const Sample&)>& onSample) {
  using Wall = std::chrono::steady_clock;
  Random::SetSeed(config.Seed);
  // The seed is set and the counter bound before the first scene loads, so a level announced
  // during that load is counted too.
  LevelCounter counter;
  world.Service<Bot>();
  AppRunner::SetUpScreen(world, config.Width, config.Height, config.SafeArea);
  if (!world.LoadSceneNow(config.FirstScene)) return false;

  const Wall::time_point start = Wall::now();
  const auto since = [&](Wall::time_point t) { return std::chrono::duration<double>(Wall::now() - t).count(); };
  Sample sample;
  double frameSum = 0.0, nextSample = config.SampleSeconds, levelStartedAt = 0.0;
  long framesInSample = 0;

  // A level start is a look of its own: the periodic sample's frame times go on accumulating.
  const auto levelStart = [&](std::string name, const GameObject* level) {
    Sample look = sample;
    look.WallSeconds = since(start);
    look.SimSeconds = world.GetClock().TimeSinceStart;
    look.Completed = counter.Completed;
    look.Failed = counter.Failed;
    look.SavedLevel = SaveData::Progression::Load().CurrentLevel;
    look.ResidentMb = ResidentMegabytes();
    // The running sample holds the last period's mean and a maximum still being gathered; neither
    // belongs to this look, so both are zero here.
    look.FrameMs = look.FrameMsMax = 0.0;
    look.Objects = static_cast<long>(world.ObjectCount());
    const PhysicsWorld::Stats physics = world.Service<PhysicsWorld>().GetStats();
    look.Bodies = physics.Bodies;
    look.StaticColliders = physics.StaticColliders;
    look.LevelStart = std::move(name);
    look.LevelObjects = level ? CountTree(*level) : 0;
    LookAtCreatures(world, look);
    onSample(look);
  };

  const auto take = [&] {
    sample.WallSeconds = since(start);
    sample.SimSeconds = world.GetClock().TimeSinceStart;
    sample.Completed = counter.Completed;
    sample.Failed = counter.Failed;
    sample.SavedLevel = SaveData::Progression::Load().CurrentLevel;
    sample.ResidentMb = ResidentMegabytes();
    // 300 frames that took 1.5 s together give 5 ms. The count is 0 when the game quits in the
    // frame that took a periodic sample, as the closing sample follows at once.
    sample.FrameMs = framesInSample > 0 ? 1000.0 * frameSum / static_cast<double>(framesInSample) : 0.0;
    sample.Objects = static_cast<long>(world.ObjectCount());
    const PhysicsWorld::Stats physics = world.Service<PhysicsWorld>().GetStats();
    sample.Bodies = physics.Bodies;
    sample.StaticColliders = physics.StaticColliders;
    onSample(sample);
    // Only the timings start over; Frames and TimedOut stay as totals of the whole run.
    frameSum = 0.0;
    framesInSample = 0;
    sample.FrameMsMax = 0.0;
  };

  const double seconds = config.Minutes * 60.0;
  while (!world.QuitRequested()) {
    const Wall::time_point frameStart = Wall::now();
    world.Frame(config.FrameTime);
    const double frame = since(frameStart);
    frameSum += frame;
    ++framesInSample;
    ++sample.Frames;
    sample.FrameMsMax = std::max(sample.FrameMsMax, 1000.0 * frame);

    // A second of game time in, the level's bodies have joined the simulation.
    if (counter.LoadedFrames >= 0 && ++counter.LoadedFrames >= static_cast<int>(1.0f / config.FrameTime)) {
      levelStart(counter.LoadedName, counter.Loaded.Get());
      counter.LoadedFrames = -1;
    }

    const double now = world.GetClock().TimeSinceStart;
    // The limit runs from the last end or timeout, not from the load, so the time between levels
    // counts towards it. After an end at 100 s with a limit of 300 s, the scene is loaded again
    // once game time passes 400 s.
    if (counter.EndedNow) {
      counter.EndedNow = false;
      levelStartedAt = now;
    } else if (now - levelStartedAt > config.LevelTimeout) {
      // A level that never ends would stall the soak on one scene: it is played again, and counted.
      ++sample.TimedOut;
      levelStartedAt = now;
      Log::Error("Soak: no level end in {0} s of game time; loading the scene again", config.LevelTimeout);
      if (const SceneInfo* active = world.ActiveScene()) world.LoadScene(active->Name, LoadSceneMode::Single);
    }

    // A level start already loaded is looked at before the run ends, however slow its first
    // frames were: its look is at most a second of game time away.
    const double wall = since(start);
    if (wall >= seconds && counter.LoadedFrames < 0) break;
    if (wall >= nextSample) {
      take();
      // Moves on by a fixed step from the due time, so a late sample does not shift the later
      // ones. With 5 s steps, a first sample taken at 12 s leaves 10 s as the next due time, and
      // the following frame samples again.
      nextSample += config.SampleSeconds;
    }
  }
  // Covers the frames since the last periodic sample, whether the time ran out or the game asked
  // to quit.
  take();
  return true;
}

}  // namespace tb
