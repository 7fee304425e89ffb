// The real program run headless: the summary line is the last line of stdout, one JSON object
// of a fixed shape, for each outcome; bad flag combinations exit with code 2.

#include "ShippedGame.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace tb::e2e {
namespace {

std::filesystem::path Program() {
  // The test runs from <build>/tests; the program is <build>/tubular.
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tubular";
}

struct RunResult {
  int ExitCode = -1;
  std::string LastLine;
};

RunResult RunProgram(const std::string& args) {
  const std::string command = Program().string() + " " + args + " 2>/dev/null";
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::string line;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) {
    line += buffer.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty()) result.LastLine = line;
      line.clear();
    }
  }
  if (!line.empty()) result.LastLine = line;
  const int status = ::pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class SummaryLine : public ::testing::Test {
 protected:
  SummaryLine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tubular-summary-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
  }
  ~SummaryLine() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  RunResult Run(const std::string& args) { return RunProgram(args + " --data-dir " + dir.string()); }

  // Checks the shape and returns the parsed line.
  static nlohmann::ordered_json Parse(const RunResult& r) {
    EXPECT_EQ(r.ExitCode, 0) << r.LastLine;
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(r.LastLine, nullptr, false);
    EXPECT_TRUE(json.is_object()) << r.LastLine;
    if (!json.is_object()) return json;
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    const std::vector<std::string> fixed{"level", "template", "mode", "outcome", "sim_seconds", "frames"};
    EXPECT_TRUE(keys.size() >= fixed.size() && std::equal(fixed.begin(), fixed.end(), keys.begin())) << r.LastLine;
    // Then, where the run has them, in this order.
    const std::vector<std::string> optional{"skipped", "balls", "fired", "creature", "number", "board", "closest", "bullet_s"};
    size_t at = 0;
    for (size_t i = std::min(fixed.size(), keys.size()); i < keys.size(); ++i) {
      while (at < optional.size() && optional[at] != keys[i]) ++at;
      EXPECT_LT(at, optional.size()) << "unknown or misplaced " << keys[i] << " in " << r.LastLine;
    }
    EXPECT_TRUE(json["level"].is_number_integer());
    EXPECT_TRUE(json["template"].is_string());
    EXPECT_TRUE(json["mode"] == "size" || json["mode"] == "2048" || json["mode"] == "board" || json["mode"] == "cube") << r.LastLine;
    EXPECT_TRUE(json["sim_seconds"].is_number());
    EXPECT_TRUE(json["frames"].is_number_integer());
    // Bullet's share of the run, wall seconds, last.
    EXPECT_EQ(keys.back(), "bullet_s") << r.LastLine;
    EXPECT_GE(json["bullet_s"].get<double>(), 0.0) << r.LastLine;
    return json;
  }

  std::filesystem::path dir;
};

TEST_F(SummaryLine, ATimeOutEndsTheRunAtItsSecond) {
  const auto json = Parse(Run("--headless --no-input --level 0 --timeout 2"));
  EXPECT_EQ(json["outcome"], "timeout");
  EXPECT_EQ(json["level"], 0);
  EXPECT_EQ(json["template"], ShippedLevels().at(0).Name);
  EXPECT_NEAR(json["sim_seconds"].get<double>(), 2.0, 1.0 / 60.0);
  EXPECT_EQ(json["frames"], 120);
}

TEST_F(SummaryLine, TheBotCompletesAndNoFingerFails) {
  const auto completed = Parse(Run("--headless --bot --level 0"));
  EXPECT_EQ(completed["outcome"], "completed");
  EXPECT_GT(completed["frames"].get<int>(), 60);
  // The steered rider kept clear of every fail volume, and the line says by how much.
  ASSERT_TRUE(completed.contains("closest")) << completed.dump();
  EXPECT_GT(completed["closest"]["margin"].get<double>(), 0.0) << completed.dump();
  EXPECT_TRUE(completed["closest"]["volume"].is_string());

  // Some level ends in a failure for a rider who is never steered.
  bool failed = false;
  for (const LevelListEntry& level : ShippedLevels()) {
    const auto json = Parse(Run("--headless --no-input --level " + std::to_string(level.Index)));
    EXPECT_EQ(json["level"], level.Index);
    if (json["outcome"] == "failed") {
      failed = true;
      // The run ended on a fail volume he touched: no margin left.
      if (json.contains("closest") && json["closest"]["margin"].get<double>() == 0.0) break;
      ADD_FAILURE() << "a run that failed shows its closest call at 0: " << json.dump();
      break;
    }
  }
  EXPECT_TRUE(failed);
}

TEST_F(SummaryLine, ACubeLevelNamesItsModeCube) {
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode != "cube") continue;
    const auto json = Parse(Run("--headless --no-input --level " + std::to_string(level.Index)));
    EXPECT_EQ(json["template"], level.Name);
    EXPECT_EQ(json["mode"], "cube");
    return;
  }
  ADD_FAILURE() << "no cube level ships";
}

TEST_F(SummaryLine, WithoutAFingerAMarbleLevelEndsWaitingAtTheCannon) {
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode.rfind("marble", 0) != 0) continue;
    // The cannon fires only when the creature is touched: the run ends there, not at the
    // time-out, with every ball still in the cannon.
    const RunResult r = Run("--headless --no-input --level " + std::to_string(level.Index));
    ASSERT_EQ(r.ExitCode, 0) << r.LastLine;
    const auto json = nlohmann::ordered_json::parse(r.LastLine, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.LastLine;
    EXPECT_EQ(json["outcome"], "waiting");
    EXPECT_EQ(json["mode"], "marble");
    EXPECT_LT(json["sim_seconds"].get<double>(), 90.0);
    EXPECT_GE(json["balls"].get<int>(), 1) << "the player's own ball at least";
    EXPECT_EQ(json["fired"], 0);
    EXPECT_EQ(json["creature"]["health_after"], json["creature"]["health_before"]);
    return;
  }
  ADD_FAILURE() << "no marble level ships";
}

TEST(ProgramFlags, BadCombinationsExitWithCodeTwo) {
  for (const char* args : {"--headless --bot --no-input", "--no-input", "--bot --timeout 10", "--headless --bot --timeout soon",
                           "--headless --no-input --seed -4", "--headless --bot --scene demo", "--bot --level=x"}) {
    const RunResult r = RunProgram(args);
    EXPECT_EQ(r.ExitCode, 2) << args;
    EXPECT_TRUE(r.LastLine.empty()) << args << ": nothing on stdout, the message goes to stderr";
  }
}

}  // namespace
}  // namespace tb::e2e
