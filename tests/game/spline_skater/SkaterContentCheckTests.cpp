// The level checker on spline-skater content: a complete rig passes, and each missing piece
// the skater relies on is reported at its file and JSON path.

#include "game/GameTestSupport.h"

#include "game/flow/LevelChecker.h"
#include "render/RenderAssets.h"

#include <algorithm>

namespace tb {
namespace {

namespace fs = std::filesystem;

// The skater's rig with everything the game follows; cases break one thing each.
constexpr const char* kRig = R"({"template": "Rig", "root": {"children": [
  {"name": "Skater", "components": [
    {"type": "PlayerController2", "TubeFollower": "Follower", "PlayerModel": "Skater/Model", "SkateBoard": "Skater/Board",
     "SplineCamera": "Follower/Cam", "AirCamera": "Air"},
    {"type": "Rigidbody", "IsKinematic": true}],
   "children": [{"name": "Model"}, {"name": "Board", "tag": "Skate", "components": [{"type": "BoxCollider"}]}]},
  {"name": "Follower", "children": [{"name": "Rotator"}, {"name": "Cam", "components": [{"type": "VirtualCamera"}]}]},
  {"name": "Air", "components": [{"type": "VirtualCamera"}]},
  {"name": "Preview", "components": [{"type": "HopPreview", "Skater": "Skater", "Path": "Preview/Path"}],
   "children": [{"name": "Path", "components": [{"type": "LineRenderer"}, {"type": "TrajectoryPathDrawer"}]}]}]}})";

// Each test gets its own temporary content folder. A variant of kRig is written there as a real
// file and the checker runs over the whole folder, so the file part of a message is tested along
// with the JSON path.
class SkaterContentCheckTest : public test::GameTest {
 protected:
  SkaterContentCheckTest() {
    test::RegisterGameContentTypes();
    RenderAssets::RegisterBuiltins();
    // An ofstream creates no folders, so templates has to exist before ProblemsWith writes
    // Rig.json into it.
    fs::create_directories(dir / "templates");
  }
  // Starts from a fresh kRig on each call, swaps the first match of `from` for `to` and overwrites
  // the one Rig.json, so no case inherits an earlier edit. An empty `from` leaves the rig whole.
  std::vector<std::string> ProblemsWith(const std::string& from, const std::string& to) {
    std::string text = kRig;
    if (!from.empty()) {
      const size_t at = text.find(from);
      // ASSERT needs a void function, so a pattern that no longer matches kRig is only recorded
      // here, and the guard below keeps replace from throwing on npos.
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the checker reads it.
    std::ofstream(dir / "templates" / "Rig.json") << text;
    std::vector<std::string> out;
    for (const ContentError& e : LevelChecker::CheckContent(dir)) out.push_back(e.ToString());
    return out;
  }
  test::TempDir temp;
  // Must stay below temp, since members are initialised in declaration order. The folder's name
  // counts too: the expected messages begin with content/.
  fs::path dir = temp.Path() / "content";
};

TEST_F(SkaterContentCheckTest, ACompleteRigPassesAndEachMissingPieceIsNamed) {
  EXPECT_EQ(ProblemsWith("", ""), std::vector<std::string>{});
  struct Case {
    const char* What;
    std::string From, To, Expected;
  };
  // Expected paths index the JSON after the edit: dropping the LineRenderer moves
  // TrajectoryPathDrawer from components[1] to components[0]. Patterns that delete an entry take
  // its comma along so that the text still parses.
  const std::vector<Case> cases{
      {"no air camera", R"(, "AirCamera": "Air")", "",
       "content/templates/Rig.json: root.children[0].components[0].AirCamera: PlayerController2.AirCamera: expected a reference"},
      {"no follower", R"("TubeFollower": "Follower")", R"("TubeFollower": null)",
       "content/templates/Rig.json: root.children[0].components[0].TubeFollower: PlayerController2.TubeFollower: expected a reference"},
      {"no board collider tagged Skate", R"("tag": "Skate", )", "",
       "content/templates/Rig.json: root.children[0].components[0]: PlayerController2: expected a collider tagged Skate"},
      {"no body", R"({"type": "Rigidbody", "IsKinematic": true})", R"({"type": "Animator"})",
       "content/templates/Rig.json: root.children[0].components[0]: PlayerController2: expected a Rigidbody"},
      {"limits the wrong way round", R"("AirCamera": "Air")", R"("AirCamera": "Air", "RotationLimits": [40, -40])",
       "content/templates/Rig.json: root.children[0].components[0].RotationLimits: PlayerController2.RotationLimits: expected the lower limit below"},
      {"a path drawer without its line", R"({"type": "LineRenderer"}, )", "",
       "content/templates/Rig.json: root.children[3].children[0].components[0]: TrajectoryPathDrawer: expected a LineRenderer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string> problems = ProblemsWith(c.From, c.To);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The expected text may stop short of the full message, and further problems from the same
    // edit are allowed.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.rfind(c.Expected, 0) == 0; });
    EXPECT_TRUE(found) << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace tb
