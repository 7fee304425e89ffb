// What a frame of the tube run costs: the heaviest shipped level (the most scene objects once
// it is in the game scene) with 30 extra rival riders woken along the track, played headless
// at 60 frames a second with the game in play. Thirty rivals wandering round the tube would
// soon ride into a fail volume and end the run, so the fail volumes are untagged: they stay
// in the physics world as the same triggers, only nobody fails on them. When the run ends
// anyway (the finish) the level is loaded again outside the timing, so only frames of play
// are measured.
//
// Counters: ms_per_frame, and budget_fraction = ms_per_frame / 16.7 ms (one frame at 60 Hz).

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/SceneFile.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelList.h"
#include "game/skate/AISkateController.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace tb {
namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kExtraRiders = 30;
constexpr const char* kRiderTemplate = "SkateAI";

void RegisterOnce() {
  static const bool done = [] {
    Log::SetEchoToConsole(false);
    RegisterAppContent();
    Prefs::Use(PrefsStore::InMemory());
    return true;
  }();
  (void)done;
}

bool Playing() {
  const GameManager* gm = GameManager::Instance().Get();
  return gm && gm->GetState() == GameStateEnum::Playing;
}

// Loads the game scene at `level` and plays until the level has started; false if it never does.
bool StartLevel(World& world, int level) {
  SaveData::Progression progression;
  progression.CurrentLevel = level;
  SaveData::Progression::Save(progression);
  if (!world.LoadSceneNow("game")) return false;
  for (int i = 0; i < 120 && !Playing(); ++i) world.Frame(kFrameTime);
  return Playing();
}

// Rivals spread evenly from 10 % to 90 % of the track, round the tube, all awake.
int AddRiders(World& world, int count) {
  const GameObject* source = world.Service<TemplateLibrary>().Find(kRiderTemplate);
  const LevelComponent* level = world.FindObjectOfType<LevelComponent>();
  if (!source || !level || !level->Spline) return 0;
  SplineComponent& track = *level->Spline;
  for (int i = 0; i < count; ++i) {
    const float percent = 0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(count);
    const auto at = track.PlaceAt(percent, -60.0f + 120.0f * static_cast<float>(i % 5) / 4.0f, 0.0f);
    GameObject& rider = world.Instantiate(*source, at.Position, at.Rotation);
    for (AISkateController* ai : rider.GetComponentsInChildren<AISkateController>()) {
      ai->TubeSpline = Handle<SplineComponent>(&track);
      if (ai->TubeFollower) ai->TubeFollower->SetPosition(at.Position);
      ai->PlaceToTube();
      ai->ActivationDistance = 30000.0f;
    }
  }
  return count;
}

// Fail volumes keep their triggers but no longer end the run.
void DisarmFailVolumes(World& world) {
  for (GameObject* fail : world.FindObjectsWithTag(R::Tag::Fail)) fail->SetTag(R::Tag::Untagged);
}

// The level whose game scene holds the most objects.
int HeaviestLevel(World& world, std::string& name) {
  std::string error;
  const std::vector<LevelListEntry> levels = ListLevels(ContentPaths::Dir(), error);
  int best = -1;
  size_t most = 0;
  for (const LevelListEntry& level : levels) {
    if (!StartLevel(world, level.Index)) continue;
    if (world.ObjectCount() > most) {
      most = world.ObjectCount();
      best = level.Index;
      name = level.Name;
    }
  }
  return best;
}

void BM_SkateLevelFrameWith30Rivals(benchmark::State& state) {
  RegisterOnce();
  World world;
  SceneFile::InstallSceneSource(world);
  std::string name;
  const int level = HeaviestLevel(world, name);
  if (level < 0 || !StartLevel(world, level) || AddRiders(world, kExtraRiders) != kExtraRiders) {
    state.SkipWithError("no shipped skate level with the rival template to play");
    return;
  }
  DisarmFailVolumes(world);
  // The rivals' first frames (bodies made, labels laid out) are set-up, not play.
  for (int i = 0; i < 10; ++i) world.Frame(kFrameTime);
  state.SetLabel(name + " + 30 rivals");
  double seconds = 0.0;
  long frames = 0, restarts = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    world.Frame(kFrameTime);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++frames;
    if (!Playing()) {
      state.PauseTiming();
      ++restarts;
      if (!StartLevel(world, level)) {
        state.SkipWithError("the level did not start again");
        break;
      }
      AddRiders(world, kExtraRiders);
      DisarmFailVolumes(world);
      for (int i = 0; i < 10; ++i) world.Frame(kFrameTime);
      state.ResumeTiming();
    }
  }
  const double ms = frames > 0 ? 1000.0 * seconds / static_cast<double>(frames) : 0.0;
  state.counters["ms_per_frame"] = ms;
  state.counters["budget_fraction"] = ms / (1000.0 / 60.0);
  state.counters["restarts"] = static_cast<double>(restarts);
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
}
BENCHMARK(BM_SkateLevelFrameWith30Rivals)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace tb
