// The authoring commands run as an author runs them: levelcheck --map draws a map of every
// shipped level and refuses a folder it cannot write to; difficulty plays a level with the bot
// and with no input and reports both.

#include "ShippedGame.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace tb::e2e {
namespace {

namespace fs = std::filesystem;

/// <build>/tools/<name>: the test runs from <build>/tests.
fs::path Tool(const char* name) { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / name; }

// ExitCode is -1 both when the pipe could not be opened and when the process ended without exiting
// normally, so neither can pass for an expected 0 or 2.
struct Result {
  int ExitCode = -1;
  std::string Out, Err;
};

// Runs the tool through a shell, gathering stdout from the pipe and stderr from a file in scratch.
// args goes in unquoted so that it can hold several words, which means paths in it must be free of
// spaces.
Result RunTool(const fs::path& tool, const std::string& args, const fs::path& scratch) {
  const fs::path err = scratch / "stderr.txt";
  const std::string command = tool.string() + " " + args + " 2>" + err.string();
  Result r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) r.Out += buffer.data();
  // pclose waits for the command to end, so the stderr file is complete when it is opened below.
  const int status = ::pclose(pipe);
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  r.Err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// One temporary folder per test takes both the maps and the captured stderr.
class AuthoringTools : public ::testing::Test {
 protected:
  AuthoringTools() {
    std::string pattern = (fs::temp_directory_path() / "tubular-tools-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
  }
  ~AuthoringTools() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(AuthoringTools, LevelcheckDrawsAMapOfEveryShippedLevel) {
  // The maps folder does not exist yet; the command has to create it.
  const Result r = RunTool(Tool("levelcheck"), "--map " + (dir / "maps").string(), dir);
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  for (const LevelListEntry& level : ShippedLevels()) {
    const fs::path map = dir / "maps" / (level.Name + ".png");
    EXPECT_TRUE(fs::is_regular_file(map)) << level.Name << " (" << level.Mode << ") has no map";
    EXPECT_NE(r.Out.find("map " + map.string()), std::string::npos) << r.Out;
  }
}

TEST_F(AuthoringTools, AMapFolderThatCannotBeWrittenExitsWithCodeTwo) {
  std::ofstream(dir / "a-file") << "not a folder";
  // The first path is an existing file, the second lies beneath one. Neither can become a folder
  // whatever rights the user has, so the test does not depend on permissions.
  for (const fs::path& bad : {dir / "a-file", dir / "a-file" / "maps"}) {
    const Result r = RunTool(Tool("levelcheck"), "--map " + bad.string(), dir);
    EXPECT_EQ(r.ExitCode, 2) << bad;
    EXPECT_NE(r.Err.find("cannot write maps to " + bad.string()), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Out.empty()) << "nothing is checked before the folder is known good: " << r.Out;
  }
  EXPECT_EQ(RunTool(Tool("levelcheck"), "--map", dir).ExitCode, 2) << "--map without its folder";
}

TEST_F(AuthoringTools, DifficultyReportsTheBotAndTheUnsteeredRider) {
  // Two seeds on one level plus the run without input make three runs, the 3/3 looked for in
  // stderr at the end.
  const Result r = RunTool(Tool("difficulty"), "--seeds 2 --jobs 3 --levels 0 --json", dir);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // With exceptions off, bad JSON gives a discarded value, so the next check fails and prints the
  // output instead of throwing.
  const nlohmann::json json = nlohmann::json::parse(r.Out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << r.Out;
  ASSERT_EQ(json["levels"].size(), 1u);
  const nlohmann::json& level = json["levels"][0];
  EXPECT_EQ(level["template"], ShippedLevels().at(0).Name);
  EXPECT_EQ(level["played"], 2);
  ASSERT_EQ(level["runs"].size(), 2u);
  EXPECT_EQ(level["runs"][0]["seed"], 1);
  EXPECT_EQ(level["runs"][1]["seed"], 2);
  // The bot completes the first level (as the summary line's own test shows), so the figures
  // come from its runs: the worst time is the slowest completed run's.
  EXPECT_EQ(level["completed"], 2);
  EXPECT_DOUBLE_EQ(level["completion_rate"].get<double>(), 1.0);
  double slowest = 0.0;
  // Taking the maximum over all runs matches the worst completed time only because both runs were
  // just checked as completed.
  for (const auto& run : level["runs"]) slowest = std::max(slowest, run["sim_seconds"].get<double>());
  EXPECT_DOUBLE_EQ(level["worst_seconds"].get<double>(), slowest);
  EXPECT_GT(level["closest"]["margin"].get<double>(), 0.0);
  EXPECT_EQ(level["no_input"]["outcome"], "failed") << "the first level's spikes lie on the floor";
  EXPECT_NE(r.Err.find("3/3"), std::string::npos) << "the progress bar counts every run: " << r.Err;
}

TEST_F(AuthoringTools, DifficultyRefusesBadArgumentsWithCodeTwo) {
  // Each entry holds a single mistake and runs alone, so its exit code and message can come from
  // nothing else.
  for (const char* args : {"--seeds 0", "--jobs x", "--levels NoSuchLevel", "--binary /nonexistent/tubular", "--timeout -1", "--fast"}) {
    const Result r = RunTool(Tool("difficulty"), args, dir);
    EXPECT_EQ(r.ExitCode, 2) << args;
    EXPECT_TRUE(r.Out.empty()) << args;
    EXPECT_FALSE(r.Err.empty()) << args << ": says why";
  }
}

}  // namespace
}  // namespace tb::e2e
