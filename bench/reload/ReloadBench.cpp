// How long a level author waits for a saved level: the shipped game runs on a copy of the
// content with live reload, its frames paced as a window paces them (60 a second), and a
// level file is saved again and again, each save moving one piece. Each iteration is one save:
// its time is from the file's save to the level running again from it (the moment the level
// loader announces it), as LiveReload measures it; the counter check_ms is the part spent
// reading and checking the saved content. One benchmark a level: a tube level, and a voxel
// level whose restart puts its creature (thousands of voxel objects) back.
//
//   build/release/bench/reload --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "app/AppSetup.h"
#include "app/LiveReload.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/SceneFile.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/GameSetup.h"
#include "game/flow/LevelList.h"
#include "platform/AppRunner.h"
#include "render/QualitySettings.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace tb;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Plays window-paced frames until `done` or `seconds` of wall time; false on the time-out.
bool PlayUntil(World& world, const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    const auto frame = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
    world.Frame(1.0f / 60.0f);
    if (done()) return true;
    std::this_thread::sleep_until(frame);
  }
  return false;
}

void BM_SaveToLevelRunning(benchmark::State& state, const std::string& levelName) {
  RegisterAppContent();
  Log::SetEchoToConsole(false);
  std::string error;
  int level = -1;
  for (const LevelListEntry& entry : ListLevels(ContentPaths::Dir(), error)) {
    if (entry.Name == levelName && level < 0) level = entry.Index;
  }
  if (level < 0) {
    state.SkipWithError(("no level " + levelName).c_str());
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "tubular-reload-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const fs::path root = pattern, content = root / "content", file = content / "levels" / (levelName + ".json");
  fs::copy(ContentPaths::Dir(), content, fs::copy_options::recursive);
  QualitySettings::Reset();
  Prefs::Use(PrefsStore::OpenFile(root / "prefs.json"));
  GameOptions options;
  options.Level = level;
  ApplyGameOptions(options, root);
  {
    World world;
    SceneFile::InstallSceneSource(world, content);
    LiveReload& reload = world.Service<LiveReload>();
    reload.Start(LiveReload::OpenWatcher(content), content);
    AppRunner::SetUpScreen(world, 540, 1170, std::nullopt);
    world.LoadSceneNow("boot");
    const auto running = [&] {
      const GameObject* l = world.FindWithTag(R::Tag::Level);
      return l && l->Name() == levelName;
    };
    if (!PlayUntil(world, running, 10.0)) state.SkipWithError("the level never started");

    // Each save turns the first placed piece to another angle round the tube.
    const std::string original = Read(file);
    const std::string anchor = "\"angle\": ";
    const size_t at = original.find(anchor, original.find("\"onSpline\""));
    const size_t end = at == std::string::npos ? at : original.find_first_of(",}\n", at + anchor.size());
    int turn = 0;
    double checkMs = 0.0;
    for (auto _ : state) {
      if (end == std::string::npos) {
        state.SkipWithError("the level places no piece on its spline");
        break;
      }
      const int reloads = reload.Reloads();
      std::string text = original;
      text.replace(at + anchor.size(), end - at - anchor.size(), std::to_string(10 * (++turn % 7 + 1)));
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
      if (!PlayUntil(world, [&] { return reload.Reloads() > reloads && reload.LastReloadMilliseconds(); }, 10.0) ||
          reload.Refusals() > 0) {
        state.SkipWithError("the save did not reload");
        break;
      }
      state.SetIterationTime(*reload.LastReloadMilliseconds() / 1000.0);
      checkMs += reload.LastCheckMilliseconds().value_or(0.0);
    }
    state.counters["check_ms"] = benchmark::Counter(checkMs / static_cast<double>(std::max<int64_t>(1, state.iterations())));
  }
  Analytics::Use(nullptr);
  Prefs::Use(nullptr);
  QualitySettings::Reset();
  std::error_code ec;
  fs::remove_all(root, ec);
}

BENCHMARK_CAPTURE(BM_SaveToLevelRunning, TubeLevel1, std::string("Level1"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveToLevelRunning, VoxelLevel1, std::string("Voxel1"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
