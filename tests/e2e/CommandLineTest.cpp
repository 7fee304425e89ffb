// The program's flags as a player meets them: a bad value stops the game with one line and
// exit code 2, a window with no display to show it refuses to start, and the seed decides
// what the rival riders do.

#include "ShippedGame.h"

#include "engine/Random.h"
#include "game/skate/AISkateController.h"
#include "game/skate/SkateTubeController.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace tb::e2e {
namespace {

// The first parent_path drops the test's file name and the second goes up one folder: a test at
// /b/tests/x looks for /b/tubular. It relies on Linux's /proc.
std::filesystem::path Program() { return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tubular"; }

struct Output {
  // Stays -1 when the program could not be started or did not exit normally, so it matches neither
  // expected code, 0 or 2.
  int ExitCode = -1;
  std::string Out, Err;
};

// Runs the game with no display; stdout and stderr are kept apart.
Output RunNoDisplay(const std::string& args) {
  // popen hands back only stdout, so stderr goes through a file. The process id in its name keeps
  // test processes running side by side from sharing it.
  const std::filesystem::path err = std::filesystem::temp_directory_path() / ("tubular-flags-" + std::to_string(::getpid()) + ".err");
  // env -u removes the display variables for the child alone and leaves this process's environment
  // as it was. The shell splits `args` into words.
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + Program().string() + " " + args + " 2>" + err.string();
  Output result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) result.Out += buffer.data();
  // Waits for the child to end, so the stderr file is complete before it is read below.
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code; WEXITSTATUS has a meaning only after a normal
  // exit.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* f = std::fopen(err.c_str(), "r")) {
    while (std::fgets(buffer.data(), buffer.size(), f)) result.Err += buffer.data();
    std::fclose(f);
  }
  std::filesystem::remove(err);
  return result;
}

TEST(CommandLine, RefusedLinesSayWhyOnOneLineAndExitWithTwo) {
  struct Case {
    const char* Args;
    const char* Says;  ///< the first line on stderr
  };
  // The first two lines have nothing wrong in their flags: they are refused only because they ask
  // for a window.
  const std::vector<Case> cases = {
      {"", "no display: use --headless or --screenshot"},
      {"--bot --level 2", "no display: use --headless or --screenshot"},
      {"--quality 2 --headless --seconds 1", "--quality 2: must be a quality level: 0 (Low) or 1 (High)"},
      {"--quality high --headless --seconds 1", "--quality high: must be a quality level: 0 (Low) or 1 (High)"},
      {"--screenshot /tmp/tubular-shot.jpg", "--screenshot /tmp/tubular-shot.jpg: must be a file name ending in .png"},
      {"--screenshot /tmp/tubular-shot", "--screenshot /tmp/tubular-shot: must be a file name ending in .png"},
      {"--headless --no-input --seed many", "--seed many: must be a whole number from 0 to 4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    const Output r = RunNoDisplay(c.Args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    // With no newline in the text, find gives npos and substr keeps all of it.
    const std::string first = r.Err.substr(0, r.Err.find('\n'));
    EXPECT_NE(first.find(c.Says), std::string::npos) << r.Err;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/tubular-shot.jpg"));
}

TEST(CommandLine, GoodQualityAndSeedFlagsRunWithoutADisplay) {
  // Both runs save into this throwaway folder, so the test leaves the player's own data alone.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tubular-flags-" + std::to_string(::getpid()));
  for (const char* args : {"--headless --seconds 0.5 --quality 0", "--headless --seconds 0.5 --quality 1 --seed 9"}) {
    const Output r = RunNoDisplay(std::string(args) + " --data-dir " + dir.string());
    EXPECT_EQ(r.ExitCode, 0) << args << ": " << r.Err;
  }
  std::filesystem::remove_all(dir);
}

// What a level run leaves of its rivals and its rider: the numbers and where each ended.
struct RunTrace {
  HeadlessLevelRun::Summary Summary;
  // Four floats per rider: number, x, y, z, with the rivals first in search order and the player's
  // rider last. A rival no longer found adds nothing, so runs that lose different numbers of
  // rivals differ in length too.
  std::vector<float> Values;
};

// Starts a new game for each call, so nothing but the seed differs between two runs of a level.
// The trace is read while that game's world is still alive.
RunTrace PlayWithSeed(int level, uint32_t seed) {
  ShippedGame game(level);
  HeadlessLevelRun::Config config;
  config.Bot = true;
  config.Seed = seed;
  config.Timeout = 300.0;
  RunTrace trace;
  trace.Summary = HeadlessLevelRun::Run(game.GetWorld(), config);
  for (const AISkateController* ai : game.GetWorld().FindObjectsOfType<AISkateController>()) {
    const Vec3 p = ai->GetTransform().Position();
    trace.Values.insert(trace.Values.end(), {static_cast<float>(ai->GetNumber()), p.x, p.y, p.z});
  }
  if (const SkateTubeController* rider = game.GetWorld().FindObjectOfType<SkateTubeController>()) {
    const Vec3 p = rider->GetTransform().Position();
    trace.Values.insert(trace.Values.end(), {static_cast<float>(rider->GetNumber()), p.x, p.y, p.z});
  }
  return trace;
}

// The first shipped level whose rivals' sizes and lanes are drawn at random.
int LevelWithRivals() {
  // Matches on the level's Mode text: it must contain "size numbers" and must not contain "voxel".
  // Returns the level's own Index, or -1 when none fits.
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode.find("size numbers") != std::string::npos && level.Mode.find("voxel") == std::string::npos) return level.Index;
  }
  return -1;
}

TEST(CommandLine, TheSeedDecidesWhatTheRivalsDoAndTheSameSeedReplaysTheRun) {
  const int level = LevelWithRivals();
  ASSERT_GE(level, 0) << "no tube level with rival riders ships";
  // Seed 1 is played twice to show that a run repeats, and seed 2 once to show that the seed
  // matters. The values are compared exactly, with no tolerance.
  const RunTrace one = PlayWithSeed(level, 1), again = PlayWithSeed(level, 1), other = PlayWithSeed(level, 2);
  ASSERT_EQ(one.Summary.Outcome, "completed");
  // Two empty traces would compare equal and prove nothing.
  ASSERT_FALSE(one.Values.empty());
  EXPECT_EQ(one.Values, again.Values) << "the same seed plays the same run";
  EXPECT_EQ(one.Summary.Frames, again.Summary.Frames);
  EXPECT_NE(one.Values, other.Values) << "another seed sends the rivals other ways";
}

}  // namespace
}  // namespace tb::e2e
