// How fast the game plays headless: every shipped level (as `tubular --list-levels` gives them,
// so levels added later are measured too) played to its end by the autopilot, each run a
// fresh process as a player's command line would start it:
//
//   tubular --headless --bot --level N --data-dir FRESH_DIR
//
// Start-up is measured on its own, as the wall time of `tubular --headless --seconds 0.02`
// (boot, registration, the first scene and a frame), and taken off each level run, so the
// level figures are the cost of play. Per level the counters are:
//
//   sim_s       game seconds played (the summary line's sim_seconds)
//   frames      frames played
//   run_s       wall seconds of the whole run, start-up included
//   play_s      wall seconds of the run less the median start-up
//   x_realtime  sim_s / play_s
//   us_frame    play_s / frames, in microseconds
//   startup_ms  the median start-up the run was corrected by
//   cpu_us_frame  as us_frame, from the processor time of the runs (user and system) instead
//               of the wall: steadier on a machine that other work keeps busy
//   bullet_us   of us_frame, the wall time inside Bullet's own step (the summary's bullet_s
//               over the frames)
//   ours_us     the rest of us_frame: the game, the autopilot, the engine's frame and the
//               physics layer around Bullet
//
// Every benchmark repeats (--runs N, default 5) and reports medians; after Google Benchmark's
// own report a table lists the medians once more, one line a level, and a last line holds them
// against the goals (500 times real time for every level, start-up within 150 ms).
//
// The game keeps the collision trees of its tubes in the user's cache folder between runs, as
// a player's second game finds them. The runs share one cache folder of their own, and each
// level is played once before it is measured, so that the figures are those of a level played
// again; with --cold every run starts from an empty cache folder instead (the first game after
// an install).
//
//   build/release/bench/headless [--game PATH] [--runs N] [--cold] [benchmark flags]

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
  bool Ok = false;
  double WallSeconds = 0.0;
  double CpuSeconds = 0.0;  ///< user and system time of the process
  std::string Output;  ///< stdout
};

fs::path g_game;
int g_runs = 5;
constexpr double kGoalFactor = 500.0;
constexpr double kGoalStartupMs = 150.0;

bool g_cold = false;

/// A fresh, empty folder (removed when it goes out of scope).
struct TempDir {
  fs::path Path;
  explicit TempDir(const char* what) {
    std::string pattern = (fs::temp_directory_path() / (std::string("tubular-") + what + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) Path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!Path.empty()) fs::remove_all(Path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

/// The cache folder the runs share (XDG_CACHE_HOME of every run unless --cold).
std::optional<TempDir> g_cache;

/// Runs `args` (args[0] is the program) with stdout captured and stderr dropped, its cache
/// folder the shared one, or an empty one of its own with --cold.
RunResult Run(const std::vector<std::string>& args) {
  std::optional<TempDir> ownCache;
  if (g_cold) ownCache.emplace("cache");
  const std::string cacheVariable = "XDG_CACHE_HOME=" + (ownCache ? ownCache->Path : g_cache->Path).string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) env.push_back(*e);
  }
  env.push_back(const_cast<char*>(cacheVariable.c_str()));
  env.push_back(nullptr);
  RunResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  result.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

/// A fresh, empty folder for one run's saves.
struct DataDir : TempDir {
  DataDir() : TempDir("speed") {}
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Startup {
  double Wall = -1.0, Cpu = -1.0;
};

Startup MeasureStartup() {
  DataDir dir;
  const RunResult r = Run({g_game.string(), "--headless", "--seconds", "0.02", "--data-dir", dir.Path.string()});
  return r.Ok ? Startup{r.WallSeconds, r.CpuSeconds} : Startup{};
}

struct Level {
  int Index = 0;
  std::string Name;
};

std::vector<Level> ShippedLevels(std::string& error) {
  const RunResult r = Run({g_game.string(), "--list-levels"});
  if (!r.Ok) {
    error = "could not list the levels with " + g_game.string() + " --list-levels";
    return {};
  }
  std::vector<Level> levels;
  std::istringstream lines(r.Output);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t tab2 = line.find('\t', tab + 1);
    levels.push_back({std::atoi(line.substr(0, tab).c_str()), line.substr(tab + 1, tab2 - tab - 1)});
  }
  return levels;
}

struct LevelSample {
  double SimSeconds = 0.0, Frames = 0.0, RunSeconds = 0.0, PlaySeconds = 0.0, PlayCpuSeconds = 0.0, BulletSeconds = 0.0;
  double PerFrame() const { return PlaySeconds / Frames * 1e6; }
  double BulletPerFrame() const { return BulletSeconds / Frames * 1e6; }
};

double g_startup = 0.0;     // median start-up, wall seconds
double g_startupCpu = 0.0;  // and processor seconds
std::map<std::string, std::vector<LevelSample>> g_samples;
std::vector<double> g_startups;

void BM_Startup(benchmark::State& state) {
  for (auto _ : state) {
    const Startup s = MeasureStartup();
    if (s.Wall < 0.0) {
      state.SkipWithError("the start-up run failed");
      return;
    }
    g_startups.push_back(s.Wall);
    state.SetIterationTime(s.Wall);
    state.counters["startup_ms"] = s.Wall * 1e3;
    state.counters["startup_cpu_ms"] = s.Cpu * 1e3;
  }
}

std::vector<std::string> LevelRunArgs(const Level& level, const DataDir& dir) {
  return {g_game.string(), "--headless", "--bot", "--level", std::to_string(level.Index), "--data-dir", dir.Path.string()};
}

void BM_Level(benchmark::State& state, Level level) {
  // A level played again: its first game, which builds and keeps its tube's trees, is not
  // measured (with --cold every run builds them).
  static std::map<int, bool> played;
  if (!g_cold && !played[level.Index]) {
    DataDir dir;
    Run(LevelRunArgs(level, dir));
    played[level.Index] = true;
  }
  for (auto _ : state) {
    DataDir dir;
    const RunResult r = Run(LevelRunArgs(level, dir));
    // The summary is the last line of stdout.
    std::string last;
    std::istringstream lines(r.Output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) last = line;
    }
    const nlohmann::json summary = nlohmann::json::parse(last, nullptr, false);
    if (!r.Ok || !summary.is_object() || !summary.contains("sim_seconds") || !summary.contains("frames")) {
      state.SkipWithError("the level run printed no summary");
      return;
    }
    LevelSample s;
    s.SimSeconds = summary["sim_seconds"].get<double>();
    s.Frames = summary["frames"].get<double>();
    s.RunSeconds = r.WallSeconds;
    s.PlaySeconds = std::max(r.WallSeconds - g_startup, 1e-6);
    s.PlayCpuSeconds = std::max(r.CpuSeconds - g_startupCpu, 1e-6);
    s.BulletSeconds = summary.value("bullet_s", 0.0);
    g_samples[level.Name].push_back(s);
    state.SetIterationTime(s.PlaySeconds);
    state.counters["sim_s"] = s.SimSeconds;
    state.counters["frames"] = s.Frames;
    state.counters["play_s"] = s.PlaySeconds;
    state.counters["x_realtime"] = s.SimSeconds / s.PlaySeconds;
    state.counters["us_frame"] = s.PlaySeconds / s.Frames * 1e6;
    state.counters["startup_ms"] = g_startup * 1e3;
    state.counters["cpu_us_frame"] = s.PlayCpuSeconds / s.Frames * 1e6;
    state.counters["bullet_us"] = s.BulletPerFrame();
    state.counters["ours_us"] = s.PerFrame() - s.BulletPerFrame();
    if (summary.value("outcome", std::string()) != "completed") state.SetLabel("outcome: " + summary.value("outcome", std::string("?")));
  }
}

void PrintTable(const std::vector<Level>& levels) {
  std::printf("\nMedians of %d runs (%s, %s):\n", g_runs, g_game.c_str(), g_cold ? "every run from an empty cache folder" : "levels played again");
  std::printf("%-10s %8s %7s %7s %8s %10s %9s %10s %8s %11s %13s\n", "level", "sim_s", "frames", "run_s", "play_s", "x_realtime", "us_frame",
              "bullet_us", "ours_us", "startup_ms", "cpu_us_frame");
  for (const Level& level : levels) {
    const auto it = g_samples.find(level.Name);
    if (it == g_samples.end() || it->second.empty()) continue;
    std::vector<double> sim, frames, run, play, factor, perFrame, cpuPerFrame, bullet, ours;
    for (const LevelSample& s : it->second) {
      sim.push_back(s.SimSeconds);
      frames.push_back(s.Frames);
      run.push_back(s.RunSeconds);
      play.push_back(s.PlaySeconds);
      factor.push_back(s.SimSeconds / s.PlaySeconds);
      perFrame.push_back(s.PerFrame());
      cpuPerFrame.push_back(s.PlayCpuSeconds / s.Frames * 1e6);
      bullet.push_back(s.BulletPerFrame());
      ours.push_back(s.PerFrame() - s.BulletPerFrame());
    }
    // Each column its own median, so bullet_us and ours_us need not add up to us_frame.
    std::printf("%-10s %8.3f %7.0f %7.3f %8.3f %10.0f %9.1f %10.1f %8.1f %11.1f %13.1f\n", level.Name.c_str(), Median(sim), Median(frames),
                Median(run), Median(play), Median(factor), Median(perFrame), Median(bullet), Median(ours), g_startup * 1e3,
                Median(cpuPerFrame));
  }
  std::printf("start-up taken off each run: %.1f ms (processor time %.1f ms); the Startup benchmark's median: %.1f ms of %zu runs\n",
              g_startup * 1e3, g_startupCpu * 1e3, Median(g_startups) * 1e3, g_startups.size());
  // Against the goals: every level at least 500 times real time, start-up within 150 ms.
  int fast = 0, measured = 0;
  std::string slowest;
  double slowestFactor = 0.0;
  for (const Level& level : levels) {
    const auto it = g_samples.find(level.Name);
    if (it == g_samples.end() || it->second.empty()) continue;
    std::vector<double> factor;
    for (const LevelSample& s : it->second) factor.push_back(s.SimSeconds / s.PlaySeconds);
    const double f = Median(factor);
    ++measured;
    if (f >= kGoalFactor) ++fast;
    if (slowest.empty() || f < slowestFactor) {
      slowest = level.Name;
      slowestFactor = f;
    }
  }
  std::printf("goals: %d of %d levels at %.0fx real time or more (slowest: %s at %.0fx); start-up %.1f ms against %.0f ms\n", fast,
              measured, kGoalFactor, slowest.c_str(), slowestFactor, g_startup * 1e3, kGoalStartupMs);
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flags first; the rest goes to Google Benchmark.
  g_game = fs::canonical("/proc/self/exe").parent_path().parent_path() / "tubular";
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--game" && i + 1 < argc) {
      g_game = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      g_runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--cold") {
      g_cold = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  g_cache.emplace("cache");
  std::string error;
  const std::vector<Level> levels = ShippedLevels(error);
  if (levels.empty()) {
    std::fprintf(stderr, "headless: %s\n", error.empty() ? "no levels listed" : error.c_str());
    return 1;
  }
  // The start-up every level run is corrected by, measured before any of them, after one
  // run that brings the program and the content into the file cache.
  MeasureStartup();
  std::vector<double> startups, startupCpus;
  for (int i = 0; i < g_runs; ++i) {
    const Startup s = MeasureStartup();
    if (s.Wall < 0.0) {
      std::fprintf(stderr, "headless: %s --headless --seconds 0.02 failed\n", g_game.c_str());
      return 1;
    }
    startups.push_back(s.Wall);
    startupCpus.push_back(s.Cpu);
  }
  g_startup = Median(startups);
  g_startupCpu = Median(startupCpus);

  benchmark::RegisterBenchmark("Startup", BM_Startup)->UseManualTime()->Iterations(1)->Repetitions(g_runs)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  for (const Level& level : levels) {
    benchmark::RegisterBenchmark(("Level/" + level.Name).c_str(), BM_Level, level)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(g_runs)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  int restArgc = static_cast<int>(rest.size());
  benchmark::Initialize(&restArgc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(levels);
  return 0;
}
