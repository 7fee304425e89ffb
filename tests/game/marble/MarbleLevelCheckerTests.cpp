// The level checker on marble levels: a clean one has no problems, and each thing a marble
// level needs (the player's rig and body, marbles with a body and a sphere, the magnet's
// layer, the cannon's pieces, a creature to fight, a cannon and a finish) is reported at its
// file and JSON path when it is missing.

#include "game/GameTestSupport.h"

#include "game/flow/LevelChecker.h"
#include "render/RenderAssets.h"

#include <algorithm>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Checks what LevelChecker::CheckContent reports for a small content folder written to a temporary
// directory. The scene's loader names Marble1 and that level names Blob, so the three JSON texts
// lean on one another. ProblemsWith swaps one piece of the level text, writes the files, runs the
// checker and hands back its problems as text. One test expects none from the unchanged level; the
// other breaks one thing a case and looks for the line that names it.
constexpr const char* kGame = R"({"name": "game", "objects": [
  {"name": "Loader", "components": [{"type": "LevelLoader", "LevelPrefabs": [{"template": "Marble1"}], "LevelLoopStartLevel": 0}]}]})";

constexpr const char* kCreature = R"({"template": "Blob", "root": {"components": [{"type": "VoxelObjectComponent"}],
  "children": [{"name": "V", "tag": "Voxel", "components": [{"type": "BoxCollider"}]}]}})";

// A marble level that needs nothing more.
constexpr const char* kLevel = R"({"template": "Marble1", "root": {
  "components": [{"type": "LevelComponent", "Spline": "Track"}],
  "children": [
    {"name": "Track", "components": [{"type": "SplineComponent", "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 50]}]}]},
    {"name": "Player", "components": [
      {"type": "MarbleController", "TubeFollower": "Follower", "PlayerModel": "Player/Ball", "SplineCamera": "Follower/Cam"},
      {"type": "Rigidbody", "IsKinematic": true}, {"type": "SphereCollider"},
      {"type": "MagnetComponent", "MagnetLayer": ["Voxel"]}],
     "children": [{"name": "Ball", "components": [{"type": "MarbleComponent"}]}]},
    {"name": "Follower", "children": [{"name": "Rotator"}, {"name": "Cam", "components": [{"type": "VirtualCamera"}]}]},
    {"name": "Marble", "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}, {"type": "MarbleComponent"}]},
    {"name": "Finish", "tag": "Finish", "components": [{"type": "BoxCollider", "IsTrigger": true}]},
    {"name": "Cannon", "components": [{"type": "CannonController", "CannonCam": "Cannon/Cam", "LaunchPoint": "Cannon/Point",
      "CannonRotator": "Cannon", "TrajectoryPredictor": "Cannon/Markers", "VoxelLayer": ["Voxel"]}],
     "children": [{"name": "Cam", "components": [{"type": "VirtualCamera"}]}, {"name": "Point"},
                  {"name": "Markers", "components": [{"type": "TrajectoryPredictor", "MarkerPrefab": {"template": "Blob"}}]}]},
    {"name": "Spot", "components": [{"type": "VoxelEnemySpawner", "VoxelObjects": [{"template": "Blob"}]}]}]}})";

class MarbleLevelCheckerTest : public test::GameTest {
 protected:
  MarbleLevelCheckerTest() {
    test::RegisterGameContentTypes();
    RenderAssets::RegisterBuiltins();
    // std::ofstream creates a file but not the directories above it, so these must exist before
    // ProblemsWith writes.
    fs::create_directories(dir / "levels");
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
  }

  // Each call starts again from kLevel and rewrites all three files, so one case's change is gone
  // in the next. Only the first match of `from` is replaced.
  std::vector<std::string> ProblemsWith(const std::string& from, const std::string& to) {
    std::string level = kLevel;
    if (!from.empty()) {
      const size_t at = level.find(from);
      // Fails the test when an edit to kLevel means a case's text no longer matches; otherwise the
      // case would check the unchanged level. It is non-fatal because gtest's fatal checks cannot
      // be used in a function that returns a value.
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) level.replace(at, from.size(), to);
    }
    // The stream is a temporary, closed at the end of the statement, so the text is written out
    // before the checker reads it.
    std::ofstream(dir / "levels/Marble1.json") << level;
    std::ofstream(dir / "templates/Blob.json") << kCreature;
    std::ofstream(dir / "scenes/game.json") << kGame;
    std::vector<std::string> out;
    for (const ContentError& e : LevelChecker::CheckContent(dir)) out.push_back(e.ToString());
    return out;
  }

  test::TempDir temp;
  // Built from `temp`, so it must stay declared after it. Its last part, content, is also what the
  // expected problem lines begin with.
  fs::path dir = temp.Path() / "content";
};

TEST_F(MarbleLevelCheckerTest, ACleanMarbleLevelHasNoProblems) { EXPECT_EQ(ProblemsWith("", ""), std::vector<std::string>{}); }

TEST_F(MarbleLevelCheckerTest, EachMissingPieceIsFoundAtItsFileAndPath) {
  struct Case {
    const char* What;
    std::string From, To;
    std::string Expected;  // the start of one problem line
  };
  const std::string at = "content/levels/Marble1.json: root.";
  // Indices count from 0 in the level after the change: children[3] is Marble, behind Track,
  // Player and Follower. Cutting its SphereCollider moves MarbleComponent from components[2] to
  // components[1]; cutting the body as well moves it to components[0]. A missing finish or cannon
  // has no object to point at, so it is expected at the LevelComponent.
  const std::vector<Case> cases{
      {"a player without his ball", R"("PlayerModel": "Player/Ball", )", "",
       at + "children[1].components[0].PlayerModel: MarbleController.PlayerModel: expected a reference"},
      {"a player without a body", R"({"type": "Rigidbody", "IsKinematic": true}, )", "",
       at + "children[1].components[0]: MarbleController: expected a Rigidbody"},
      {"a magnet that searches no layer", R"("MagnetLayer": ["Voxel"])", R"("MagnetLayer": [])",
       at + "children[1].components[3].MagnetLayer: MagnetComponent.MagnetLayer: expected the marbles' layer"},
      {"a marble without a sphere", R"({"type": "Rigidbody"}, {"type": "SphereCollider"}, {"type": "MarbleComponent"})",
       R"({"type": "Rigidbody"}, {"type": "MarbleComponent"})", at + "children[3].components[1]: MarbleComponent: expected a SphereCollider"},
      {"a marble without a body that is not the player's", R"({"type": "Rigidbody"}, {"type": "SphereCollider"}, {"type": "MarbleComponent"})",
       R"({"type": "MarbleComponent"})", at + "children[3].components[0]: MarbleComponent: expected a Rigidbody"},
      {"a cannon without its barrel", R"("CannonRotator": "Cannon", )", "",
       at + "children[5].components[0].CannonRotator: CannonController.CannonRotator: expected a reference"},
      {"a cannon that aims at no layer", R"(, "VoxelLayer": ["Voxel"])", "",
       at + "children[5].components[0].VoxelLayer: CannonController.VoxelLayer: expected the creature's layer"},
      {"a spawner without creatures", R"("VoxelObjects": [{"template": "Blob"}])", R"("VoxelObjects": [])",
       at + "children[6].components[0].VoxelObjects: VoxelEnemySpawner.VoxelObjects: expected at least one creature"},
      {"a marble level without a finish", R"("tag": "Finish", )", "",
       at + "components[0]: LevelComponent: expected a collider tagged Finish"},
      {"a marble level without a cannon", R"("type": "CannonController")", R"("type": "LevelProbe")",
       at + "components[0]: LevelComponent: expected a CannonController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string> problems = ProblemsWith(c.From, c.To);
    // rfind from position 0 can match only at the start, so this is a prefix test. One matching
    // line is enough, as a change may cause several problems: the marble that loses its body loses
    // its sphere too.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.rfind(c.Expected, 0) == 0; });
    EXPECT_TRUE(found) << "expected a line starting with\n  " << c.Expected << "\ngot:\n  " << testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace tb
