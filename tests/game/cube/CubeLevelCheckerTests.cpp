// The level checker on cube levels: a clean one has no problems, and each thing a cube level
// needs (the cubes' rigs and bodies, sane ranges, tint colours, colliders on the ends, a finish)
// is reported at its file and JSON path when it is missing.

#include "game/GameTestSupport.h"

#include "game/flow/LevelChecker.h"
#include "render/RenderAssets.h"

#include <algorithm>
#include <map>

namespace tb {
namespace {

namespace fs = std::filesystem;

// The loader lists Cube1, the template name that kLevel declares. The file name in ProblemsWith
// and the expected paths use it too, so a new name has to go into all of them.
constexpr const char* kGame = R"({"name": "game", "objects": [
  {"name": "Loader", "components": [{"type": "LevelLoader", "LevelPrefabs": [{"template": "Cube1"}], "LevelLoopStartLevel": 0}]}]})";

// A cube level that needs nothing more.
constexpr const char* kLevel = R"({"template": "Cube1", "root": {
  "components": [{"type": "LevelComponent", "Spline": "Track"}],
  "children": [
    {"name": "Track", "components": [{"type": "SplineComponent", "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 50]}]}]},
    {"name": "Player", "components": [
      {"type": "CubeController", "TubeFollower": "Follower", "PlayerModel": "Player/Model", "SplineCamera": "Follower/Cam"},
      {"type": "Rigidbody", "IsKinematic": true}],
     "children": [{"name": "Model", "components": [{"type": "BoxCollider"}]}]},
    {"name": "Follower", "children": [{"name": "Rotator"}, {"name": "Cam", "components": [{"type": "VirtualCamera"}]}]},
    {"name": "AI", "components": [
      {"type": "AICubeController", "TubeFollower": "AIFollower", "PlayerModel": "AI/Model", "StartSizeRange": [0.5, 1]},
      {"type": "CubeTint", "Renderer": "AI/Model", "CompareWithPlayer": true, "Colors": {"colors": [[0, "#00FF00"], [1, "#FF0000"]]}},
      {"type": "Rigidbody", "IsKinematic": true}],
     "children": [{"name": "Model", "components": [{"type": "BoxCollider"}, {"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer"}]}]},
    {"name": "AIFollower", "children": [{"name": "Rotator"}]},
    {"name": "Spikes", "components": [{"type": "BoxCollider", "IsTrigger": true}, {"type": "CubeFailVolume"}]},
    {"name": "Guard", "components": [{"type": "BoxCollider", "IsTrigger": true}, {"type": "CubeGuard", "Number": 200}]},
    {"name": "Finish", "components": [{"type": "BoxCollider", "IsTrigger": true}, {"type": "CubeFinish"}]}]}})";

// Writes a small content folder to disk and runs the checker over it, so the tests cover reading
// the files as well as the rules.
class CubeLevelCheckerTest : public test::GameTest {
 protected:
  CubeLevelCheckerTest() {
    test::RegisterGameContentTypes();
    // kLevel refers to the mesh Cube, and the fixture writes no mesh file, so the name has to come
    // from the built-in assets.
    RenderAssets::RegisterBuiltins();
    // An ofstream does not create missing folders: without these two the writes in ProblemsWith
    // would fail silently.
    fs::create_directories(dir / "levels");
    fs::create_directories(dir / "scenes");
  }

  // Checks kLevel with one piece of its text swapped and returns the problems as printed lines.
  // Only the first match of `from` is replaced, so text that occurs more than once changes its
  // earliest place. An empty `from` leaves the level as it is.
  std::vector<std::string> ProblemsWith(const std::string& from, const std::string& to) {
    std::string level = kLevel;
    if (!from.empty()) {
      const size_t at = level.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      // EXPECT_NE lets the function go on, and replace() throws on npos, so text that was not
      // found is reported and the level stays unedited.
      if (at != std::string::npos) level.replace(at, from.size(), to);
    }
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the checker reads them. Opening truncates, so no edit carries over from an
    // earlier call.
    std::ofstream(dir / "levels/Cube1.json") << level;
    std::ofstream(dir / "scenes/game.json") << kGame;
    std::vector<std::string> out;
    for (const ContentError& e : LevelChecker::CheckContent(dir)) out.push_back(e.ToString());
    return out;
  }

  test::TempDir temp;
  // Initialised from temp, so it has to be declared after it. The folder name content also begins
  // the expected problem lines.
  fs::path dir = temp.Path() / "content";
};

// The baseline for the cases below, which each edit this same level. Comparing with an empty list,
// rather than asking for its size, makes a failure print the problems.
TEST_F(CubeLevelCheckerTest, ACleanCubeLevelHasNoProblems) { EXPECT_EQ(ProblemsWith("", ""), std::vector<std::string>{}); }

TEST_F(CubeLevelCheckerTest, EachMissingPieceIsFoundAtItsFileAndPath) {
  struct Case {
    const char* What;
    std::string From, To;
    std::string Expected;  // the start of one problem line
  };
  const std::string at = "content/levels/Cube1.json: root.";
  // The indices count kLevel's children from 0: 1 is Player, 3 is AI, 6 is Guard, so a child
  // inserted before these shifts the paths. Component indices are those after the edit: with its
  // collider removed the guard moves from components[1] to components[0]. The Rigidbody text
  // stands in both Player and AI, and the first match is the player's. A missing finish has no
  // path of its own and is reported at the LevelComponent.
  const std::vector<Case> cases{
      {"a player cube without its model", R"("PlayerModel": "Player/Model", )", "",
       at + "children[1].components[0].PlayerModel: CubeController.PlayerModel: expected a reference"},
      {"a player cube without a body", R"(},
      {"type": "Rigidbody", "IsKinematic": true}],
     "children": [{"name": "Model", "components": [{"type": "BoxCollider"}]}]})",
       R"(}],
     "children": [{"name": "Model", "components": [{"type": "BoxCollider"}]}]})",
       at + "children[1].components[0]: CubeController: expected a Rigidbody"},
      {"an AI follower without its rotator", R"({"name": "AIFollower", "children": [{"name": "Rotator"}]})", R"({"name": "AIFollower"})",
       at + "children[3].components[0].TubeFollower: AICubeController.TubeFollower: follower AIFollower has no child"},
      {"a start range written backwards", R"("StartSizeRange": [0.5, 1])", R"("StartSizeRange": [3, 1])",
       at + "children[3].components[0].StartSizeRange: AICubeController.StartSizeRange: expected the lower end first, got [3, 1]"},
      {"a random colour without colours", R"("StartSizeRange": [0.5, 1])", R"("StartSizeRange": [0.5, 1], "RandomColor": true)",
       at + "children[3].components[0].ColorGradient: AICubeController.ColorGradient: expected colours"},
      {"a tint without colours", R"(, "Colors": {"colors": [[0, "#00FF00"], [1, "#FF0000"]]})", "",
       at + "children[3].components[1].Colors: CubeTint.Colors: expected colours, got none"},
      {"a tint over an empty range", R"("CompareWithPlayer": true)", R"("LowNumber": 500, "HighNumber": 100)",
       at + "children[3].components[1].HighNumber: CubeTint.HighNumber: expected HighNumber above LowNumber (500), got 100"},
      {"a guard without a collider", R"({"type": "BoxCollider", "IsTrigger": true}, {"type": "CubeGuard")", R"({"type": "CubeGuard")",
       at + "children[6].components[0]: CubeGuard: expected a collider on the same object"},
      {"a guard of no number", R"("Number": 200)", R"("Number": 0)",
       at + "children[6].components[1].Number: CubeGuard.Number: expected a number above 0, got 0"},
      {"a cube level without a finish", R"(, {"type": "CubeFinish"})", "",
       "content/levels/Cube1.json: root.components[0]: LevelComponent: expected a CubeFinish in a cube level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string> problems = ProblemsWith(c.From, c.To);
    // rfind with position 0 can match only at the start, so this is a prefix test. Further
    // problems caused by the same edit are allowed, as is whatever follows the expected text.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.rfind(c.Expected, 0) == 0; });
    EXPECT_TRUE(found) << "expected a line starting with\n  " << c.Expected << "\ngot:\n  " << testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace tb
