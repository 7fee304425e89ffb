// The place_ai authoring command, run as the author runs it on a small level file.

#include "app/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tb {
namespace {

namespace fs = std::filesystem;

// A level with a straight track, one rider under an editor helper (fixed at 10 degrees) and
// one loose rider; both followers start off the centre line.
constexpr const char* kLevel = R"(// fixture
{"template": "PlaceFixture", "root": {
  "components": [{"type": "LevelComponent", "Spline": "Track"}],
  "children": [
    {"name": "Track", "components": [{"type": "SplineComponent", "Type": "Linear",
      "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 100]}]}]},
    {"name": "Riders", "components": [{"type": "AIEditorHelper"}], "children": [
      {"name": "Fixed", "tag": "Player", "position": [4, 4, 20],
       "components": [{"type": "AISkateController", "TubeFollower": "Riders/FixedFollower",
                       "FixedRotation": true, "RotationAngle": 10}]},
      {"name": "FixedFollower", "position": [2, 1, 20], "children": [{"name": "Rotator"}]}]},
    {"name": "Loose", "tag": "Player", "position": [0, 0, 50],
     "components": [{"type": "AISkateController", "TubeFollower": "LooseFollower"}]},
    {"name": "LooseFollower", "position": [1, 0, 50], "children": [{"name": "Rotator"}]}
  ]}})";

// Gives each test a temporary folder for its level files and runs the real tool on them, keeping
// exit code, output and the first error line.
class PlaceAiToolTest : public ::testing::Test {
 protected:
  PlaceAiToolTest() {
    std::string pattern = (fs::temp_directory_path() / "tubular-place-ai-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
    // Stays empty: the levels are passed by path, but --content must name an existing folder or
    // the tool stops with code 2.
    fs::create_directories(dir / "content");
  }
  ~PlaceAiToolTest() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  /// The tool beside this test program's build folder.
  static fs::path Tool() { return BuiltTool("place_ai"); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path file = dir / name;
    std::ofstream(file) << text;
    return file;
  }

  ToolRun Place(const std::string& args) {
    // The two paths are quoted here, but args goes to the shell as it is, so callers wrap their
    // own paths with Quoted.
    const std::string command = "'" + Tool().string() + "' " + args + " --content '" + (dir / "content").string() + "'";
    ToolRun r = RunTool(command, dir / "stderr.txt");
    // Without a line break find gives npos, and substr then keeps the whole text.
    r.Err = r.Err.substr(0, r.Err.find('\n'));  // its one message line
    return r;
  }

  static std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  fs::path dir;
};

TEST_F(PlaceAiToolTest, PrintsThePlacedPosesAsJsonAndLeavesTheFileAlone) {
  ASSERT_TRUE(fs::exists(Tool())) << "build the place_ai tool first: " << Tool();
  const fs::path level = Write("level.json", kLevel);
  // --rotate is added to the angle that a rider already has; it does not replace it.
  const ToolRun r = Place(Quoted(level) + " --rotate 80");
  ASSERT_EQ(r.Code, 0) << r.Err;

  // parse is used without its comment option, so the output must be plain JSON even though the
  // fixture level starts with a comment line.
  const nlohmann::json placed = nlohmann::json::parse(r.Out);
  // Returns a pointer into `placed`, or null when the tool listed no such object; absence is
  // itself a result that is checked below.
  auto find = [&](const std::string& path) -> const nlohmann::json* {
    for (const auto& e : placed)
      if (e.at("object") == path) return &e;
    return nullptr;
  };
  const nlohmann::json* fixed = find("Riders/Fixed");
  const nlohmann::json* rotator = find("Riders/FixedFollower/Rotator");
  const nlohmann::json* follower = find("Riders/FixedFollower");
  const nlohmann::json* loose = find("Loose");
  // Checked together before the pointers are followed; the output is shown to tell which one is
  // missing.
  ASSERT_TRUE(fixed && rotator && follower && loose) << r.Out;

  // 10 + 80 = 90 degrees: the fixed rider hangs on the tube's side wall.
  EXPECT_EQ(fixed->at("RotationAngle"), 90);
  EXPECT_EQ(rotator->at("rotation"), nlohmann::json::array({0, 0, 90}));
  // The follower started at (2, 1, 20) and is snapped to the track's centre line: x and y become
  // 0, and its place along the track stays.
  EXPECT_EQ(follower->at("position"), nlohmann::json::array({0, 0, 20}));
  // The rider sits 3.5 from the centre line, with the angle counted from straight below. At 90
  // degrees the distance is all sideways and the height is 0, whatever his old position of (4, 4)
  // was. The sign is left open, so either side wall passes.
  EXPECT_NEAR(std::fabs(fixed->at("position")[0].get<double>()), 3.5, 1e-4);
  EXPECT_NEAR(fixed->at("position")[1].get<double>(), 0.0, 1e-4);
  // The loose rider keeps his rotator's angle (0): straight below his snapped follower.
  EXPECT_EQ(loose->at("position"), nlohmann::json::array({0, -3.5, 50}));
  // The angle is recorded, but it has not moved him: at 80 degrees his height would be about -3.5
  // * cos(80) = -0.61, not -3.5.
  EXPECT_EQ(loose->at("RotationAngle"), 80);
  EXPECT_EQ(find("LooseFollower/Rotator"), nullptr) << "only fixed riders have their rotator turned";

  // Compares the file on disk with the fixture text, so even a rewrite that changed just the
  // spacing or dropped the comment would fail.
  std::ifstream in(level);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kLevel) << "reading is the job";
}

TEST_F(PlaceAiToolTest, BadArgumentsAndBrokenLevelsGetOneClearLine) {
  ASSERT_TRUE(fs::exists(Tool())) << "build the place_ai tool first: " << Tool();
  const fs::path good = Write("level.json", kLevel);
  // Ends inside an open object, so the reader fails on syntax before it looks at riders or a
  // track.
  const fs::path notJson = Write("broken.json", "{\"template\": \"X\", \"root\": {");
  // Valid JSON with a rider, his follower and its rotator, so the track is the one thing that the
  // tool cannot find.
  const std::string noSpline = R"({"template": "NoTrack", "root": {"children": [
    {"name": "Loose", "components": [{"type": "AISkateController", "TubeFollower": "LooseFollower"}]},
    {"name": "LooseFollower", "children": [{"name": "Rotator"}]}]}})";
  const fs::path trackless = Write("trackless.json", noSpline);

  struct Case {
    std::string Args;
    int Code;
    const char* Says;
  };
  // Code 2 marks a bad command line, and code 1 a level file that cannot be read or used. The same
  // good level serves the argument cases, so the arguments alone are to blame.
  for (const Case& c : {Case{"", 2, "no level file given"},
                        Case{Quoted(good) + " --rotate ninety", 2, "--rotate expects whole degrees"},
                        Case{Quoted(good) + " --rotate", 2, "--rotate needs a value"},
                        Case{Quoted(good) + " --spin 3", 2, "unknown flag --spin"},
                        Case{Quoted(good) + " " + Quoted(good), 2, "one level file at a time"},
                        Case{Quoted(dir / "missing.json"), 1, "no such file"},
                        Case{Quoted(notJson), 1, "broken.json"},
                        Case{Quoted(trackless), 1, "No tube spline set or found"}}) {
    const ToolRun r = Place(c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Args;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Args << " said: " << r.Err;
    // rfind from position 0 can match only at the start, which makes this a prefix test: the line
    // has to begin with the tool's name.
    EXPECT_EQ(r.Err.rfind("place_ai: ", 0), 0u) << r.Err;
    // Messages belong on standard error; a failed run must leave nothing on standard output that
    // could be taken for poses.
    EXPECT_TRUE(r.Out.empty()) << c.Args;
  }
}

}  // namespace
}  // namespace tb
