// The level checker: each kind of problem in a small broken content folder is found with its
// file and JSON path, a clean folder has none, and the shipped content is clean.

#include "GameTestSupport.h"

#include "engine/ComponentRegistry.h"
#include "game/flow/GameSetup.h"
#include "game/flow/LevelChecker.h"
#include "render/RenderAssets.h"

#include <algorithm>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Gives each test a content folder of its own, empty but for three subfolders, which the test
// fills with JSON text and hands to the checker. A test breaks a known good set of files in one
// spot and looks for the problem line that spot should give.
class LevelCheckerTest : public test::GameTest {
 protected:
  // The three subfolders have to exist before Write is used, because std::ofstream creates a file
  // but not the folders above it.
  LevelCheckerTest() {
    test::RegisterGameContentTypes();
    RenderAssets::RegisterBuiltins();
    fs::create_directories(dir / "templates");
    fs::create_directories(dir / "levels");
    fs::create_directories(dir / "scenes");
  }

  // Replaces a file of the same name whole. The stream is a temporary, so the text is flushed and
  // the file closed when the statement ends, before the checker can read it.
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(dir / relative) << text;
  }

  // Runs the checker afresh on what is on disk now and keeps its order, which
  // TheLoadersOwnProblemsComeFirst relies on.
  std::vector<std::string> Problems() {
    std::vector<std::string> out;
    for (const ContentError& e : LevelChecker::CheckContent(dir)) out.push_back(e.ToString());
    return out;
  }

  // Must stay above dir: members are initialised in the order they are declared, and dir is built
  // from temp.Path().
  test::TempDir temp;
  // The folder's name matters, since the expected problem lines start with "content/".
  fs::path dir = temp.Path() / "content";
};

// A rider rig that needs nothing more: every reference the game follows is set.
constexpr const char* kRider = R"({"template": "Rider", "root": {"children": [
  {"name": "Player", "tag": "Player", "components": [
    {"type": "SkateTubeController", "TubeFollower": "Follower", "PlayerModel": "Player/Model",
     "RagdollModel": "Player/Ragdoll", "ModelCharacterRoot": "Player/Model/Root", "SkateBoard": "Player/Board",
     "SplineCamera": "Follower/Cam", "NumberText": "Player/Number", "Use2048": true,
     "PlayerMatList": ["Default", "Default"], "NumberMatList": ["Default", "Default"], "SkateMatList": ["Default", "Default"],
     "PlayerSizes": [1, 1.2], "SkateSizes": [1, 1.2]},
    {"type": "SkateRailsController", "RailSparksPrefab": {"template": "Sparks"}},
    {"type": "Rigidbody", "IsKinematic": true}],
   "children": [{"name": "Model", "children": [{"name": "Root"}]}, {"name": "Board"}, {"name": "Ragdoll", "active": false},
                {"name": "Number", "components": [{"type": "TextLabel"}]}]},
  {"name": "Follower", "children": [{"name": "Rotator"}, {"name": "Cam", "components": [{"type": "VirtualCamera"}]}]}]}})";

// Stands for any effect template here: the rider's rail sparks name it, and so do the explosion
// effect and the trajectory markers of the voxel ending.
constexpr const char* kSparks = R"({"template": "Sparks", "root": {"components": [{"type": "ParticleSystem"}]}})";

// The list holds one level, so 0 is the only loop start in range. The case that sets it to 1
// therefore expects "from 0 to 0, got 1".
constexpr const char* kGame = R"({"name": "game", "objects": [
  {"name": "Loader", "components": [{"type": "LevelLoader", "LevelPrefabs": [{"template": "Level1"}], "LevelLoopStartLevel": 0}]}]})";

// A level with a track, the rider, a gate piece and a trigger that wakes an AI rider.
constexpr const char* kLevel = R"({"template": "Level1", "root": {
  "components": [{"type": "LevelComponent", "Spline": "Track"}],
  "children": [
    {"name": "Track", "components": [{"type": "SplineComponent", "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 50]}]}]},
    {"instance": "Rider", "name": "Rig"},
    {"name": "Piece", "children": [{"name": "Gate", "tag": "Gate", "components": [
      {"type": "BoxCollider", "IsTrigger": true}, {"type": "GateComponent", "Text": "Piece/Gate/Label"}],
      "children": [{"name": "Label", "components": [{"type": "TextLabel"}]}]}]},
    {"name": "Wake", "tag": "LimitTrigger", "components": [
      {"type": "Rigidbody", "IsKinematic": true}, {"type": "BoxCollider", "IsTrigger": true},
      {"type": "LimitsTriggerComponent", "activateAI": true, "ActivateSkaters": ["Rival"],
       "RailsSwitch": true, "SwithcSpline": "Track"}]},
    {"name": "Rival", "tag": "Player", "components": [
      {"type": "AISkateController", "TubeFollower": "RivalFollower", "PlayerModel": "Rival/Model",
       "RagdollModel": "Rival/Ragdoll", "ModelCharacterRoot": "Rival/Model", "SkateBoard": "Rival/Board"}],
     "children": [{"name": "Model"}, {"name": "Ragdoll"}, {"name": "Board"}]},
    {"name": "RivalFollower", "children": [{"name": "Rotator"}]}]}})";

// Changes the first match only. If the text is not found, the ASSERT records a failure and returns
// from this helper, not from the test that called it, so the caller goes on with the text
// unchanged. An ASSERT also needs a function that returns void, which is why the result goes back
// through the reference.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The baseline for the tests below: if the whole fixture had problems of its own, a line found
// after breaking it would prove little.
TEST_F(LevelCheckerTest, ACleanFolderHasNoProblems) {
  Write("templates/Rider.json", kRider);
  Write("templates/Sparks.json", kSparks);
  Write("levels/Level1.json", kLevel);
  Write("scenes/game.json", kGame);
  // Comparing with an empty vector, instead of asking whether the list is empty, makes a failure
  // print the problems that were found.
  EXPECT_EQ(Problems(), std::vector<std::string>{});
}

// Breaks one piece of text per case in a fixture that is otherwise whole, and expects a problem
// line that names the file, the JSON path and the field.
TEST_F(LevelCheckerTest, EachBrokenReferenceIsFoundAtItsFileAndPath) {
  struct Case {
    const char* What;
    std::string File;  // which fixture file is broken
    // From has to match the fixture text to the letter, spaces included. An empty To deletes it,
    // so From must then take in the comma that would be left over, or the JSON itself would break.
    std::string From, To;
    std::string Expected;  // the start of one problem line: file, JSON path, component and field
  };
  // The paths count from 0 through kLevel's children: Track 0, Rig 1, Piece 2, Wake 3, Rival 4,
  // RivalFollower 5. An edit can shift them: without its Rigidbody, Wake's LimitsTriggerComponent
  // moves from components[2] to components[1], and Loose, put in before RivalFollower, becomes
  // children[5]. Adding or reordering pieces in the fixture means correcting these paths.
  const std::vector<Case> cases{
      {"a rider without his follower", "templates/Rider.json", R"("TubeFollower": "Follower")", R"("TubeFollower": null)",
       "content/templates/Rider.json: root.children[0].components[0].TubeFollower: SkateTubeController.TubeFollower: expected a reference"},
      {"an AI follower without its rotator", "levels/Level1.json", R"({"name": "RivalFollower", "children": [{"name": "Rotator"}]})",
       R"({"name": "RivalFollower"})",
       "content/levels/Level1.json: root.children[4].components[0].TubeFollower: AISkateController.TubeFollower: follower RivalFollower has no child"},
      {"unequal 2048 colour tables", "templates/Rider.json", R"("NumberMatList": ["Default", "Default"])", R"("NumberMatList": ["Default"])",
       "content/templates/Rider.json: root.children[0].components[0].PlayerMatList: SkateTubeController.PlayerMatList: expected the 2048 "
       "colour tables to be of one length, got PlayerMatList 2, NumberMatList 1, SkateMatList 2"},
      {"a 2048 rider without sizes", "templates/Rider.json", R"("PlayerSizes": [1, 1.2], )", "",
       "content/templates/Rider.json: root.children[0].components[0].PlayerSizes: SkateTubeController.PlayerSizes: expected a size"},
      {"a rails switch without its spline", "levels/Level1.json", R"(, "SwithcSpline": "Track")", "",
       "content/levels/Level1.json: root.children[3].components[2].SwithcSpline: LimitsTriggerComponent.SwithcSpline: expected a reference"},
      {"an AI to wake that does not resolve", "levels/Level1.json", R"(["Rival"])", R"(["Rival", "Nobody"])",
       "content/levels/Level1.json: root.children[3].components[2].ActivateSkaters[1]: LimitsTriggerComponent.ActivateSkaters[1]: expected an AI rider"},
      {"a limit trigger without a body", "levels/Level1.json", R"({"type": "Rigidbody", "IsKinematic": true}, {"type": "BoxCollider", "IsTrigger": true},)",
       R"({"type": "BoxCollider", "IsTrigger": true},)",
       "content/levels/Level1.json: root.children[3].components[1]: LimitsTriggerComponent: expected a Rigidbody"},
      {"a gate without a label", "levels/Level1.json", R"("Text": "Piece/Gate/Label")", R"("Text": null)",
       "content/levels/Level1.json: root.children[2].children[0].components[1].Text: GateComponent.Text: expected a reference"},
      {"a gate straight below the level", "levels/Level1.json", R"({"name": "RivalFollower")",
       R"({"name": "Loose", "tag": "Gate", "components": [{"type": "GateComponent", "Text": "Loose/Label"}],
           "children": [{"name": "Label", "components": [{"type": "TextLabel"}]}]}, {"name": "RivalFollower")",
       "content/levels/Level1.json: root.children[5].components[0]: GateComponent: expected the gate below its gate piece, got it straight below the level"},
      {"a level loop start out of range", "scenes/game.json", R"("LevelLoopStartLevel": 0)", R"("LevelLoopStartLevel": 1)",
       "content/scenes/game.json: objects[0].components[0].LevelLoopStartLevel: LevelLoader.LevelLoopStartLevel: expected a level index from 0 to 0, got 1"},
      {"a rails rider's sparks missing", "templates/Rider.json", R"({"template": "Sparks"})", "null",
       "content/templates/Rider.json: root.children[0].components[1].RailSparksPrefab: SkateRailsController.RailSparksPrefab: expected a reference"},
      {"an instance that empties a reference", "levels/Level1.json", R"({"instance": "Rider", "name": "Rig"})",
       R"({"instance": "Rider", "name": "Rig", "overrides": {"Player": {"SkateTubeController": {"SkateBoard": null}}}})",
       "content/levels/Level1.json: root.children[1].overrides.Player.SkateTubeController.SkateBoard: SkateTubeController.SkateBoard: expected a reference"},
  };
  // Uses EXPECT in the body, so one failing case does not keep the later ones from running.
  for (const Case& c : cases) {
    // The cases share the same lines of code, so a failure can be told apart only by this name.
    SCOPED_TRACE(c.What);
    // Built anew from the constants in each round, so that a break made for one case is not
    // carried into the next.
    std::map<std::string, std::string> files{{"templates/Rider.json", kRider}, {"templates/Sparks.json", kSparks},
                                             {"levels/Level1.json", kLevel}, {"scenes/game.json", kGame}};
    // A File that is not a key of the map would add an empty text, in which Replace finds nothing
    // and so reports a failure.
    Replace(files[c.File], c.From, c.To);
    // Writes all four files, not just the changed one: the folder lasts for the whole test, and
    // this puts back the file the previous case broke.
    for (const auto& [name, text] : files) Write(name, text);
    const std::vector<std::string> problems = Problems();
    // rfind with position 0 can match only at the start, so this asks whether a line begins with
    // Expected. Other lines may stand beside it, as one break can cause more than one problem.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.rfind(c.Expected, 0) == 0; });
    EXPECT_TRUE(found) << "expected a line starting with\n  " << c.Expected << "\ngot:\n  "
                       << testing::PrintToString(problems);
  }
}

// The end of a voxel level: the launcher, its markers, the launched body and a creature.
constexpr const char* kCreature = R"({"template": "Beast", "root": {"components": [{"type": "VoxelObjectComponent"}],
  "children": [{"name": "Body", "children": [{"name": "V", "components": [{"type": "VoxelMarker"}]}]}]}})";
// The Rigidbody comes first so that the case which cuts it out, together with the comma and space
// after it, leaves a valid list holding just the collider.
constexpr const char* kBody = R"({"template": "Body", "root": {"components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}]}})";
// Not JSON by itself: it starts with the comma that follows the last child and ends with the "]}}"
// that closes the child list, the root and the template. It is meant to take the place of those
// three characters at the end of kLevel.
constexpr const char* kEnding = R"(,
    {"name": "Ending", "components": [{"type": "SkateLauncher", "EndCam": "Ending/Cam", "VoxelLayer": [8],
      "LaunchPoint": "Ending/Point", "TrajectoryPredictor": "Ending/Markers", "ExplosionFXPrefab": {"template": "Sparks"},
      "ExplosionFXSize": [1, 2], "ExplosionDestroyRadius": [1, 2], "VoxelObjectPosition": "Ending/Spot",
      "VoxelObjects": [{"template": "Beast"}], "BulletProxy": {"template": "Body"}}],
     "children": [{"name": "Point"}, {"name": "Spot"}, {"name": "Cam"},
      {"name": "Markers", "components": [{"type": "TrajectoryPredictor", "MarkerPrefab": {"template": "Sparks"}}]}]}]}})";

// Checks the whole ending first and then breaks it case by case, as the test above does with the
// plain level.
TEST_F(LevelCheckerTest, TheVoxelEndingsProblemsAreFound) {
  std::string level = kLevel;
  level.replace(level.rfind("]}}"), 3, kEnding);  // one more piece at the end of the level
  struct Case {
    const char* What;
    std::string File, From, To, Expected;
  };
  // kLevel has six children, 0 to 5, so the added ending is children[6], and the launcher is its
  // only component. Within it Markers is the fourth child, which gives children[3] in the last
  // case.
  const std::string at = "content/levels/Level1.json: root.children[6].components[0].";
  // Two cases break Beast.json or Body.json, yet the line is expected at the level's launcher, in
  // the field that names the template: whether a template fits depends on who uses it. In the
  // table case there are two radii but one effect size, so the message gives 2 as the least and 1
  // as what it got.
  const std::vector<Case> cases{
      {"a launch point missing", "levels/Level1.json", R"("LaunchPoint": "Ending/Point")", R"("LaunchPoint": null)",
       at + "LaunchPoint: SkateLauncher.LaunchPoint: expected a reference"},
      {"a shorter effect table than the radius table", "levels/Level1.json", R"("ExplosionFXSize": [1, 2])", R"("ExplosionFXSize": [1])",
       at + "ExplosionFXSize: SkateLauncher.ExplosionFXSize: expected at least as many entries as ExplosionDestroyRadius (2), got 1"},
      {"no creature", "levels/Level1.json", R"("VoxelObjects": [{"template": "Beast"}])", R"("VoxelObjects": [])",
       at + "VoxelObjects: SkateLauncher.VoxelObjects: expected at least one creature template"},
      {"a creature template without its target", "templates/Beast.json", R"({"type": "VoxelObjectComponent"})", R"({"type": "Rigidbody"})",
       at + "VoxelObjects[0]: SkateLauncher.VoxelObjects[0]: expected a VoxelObjectComponent in Beast"},
      {"a launched body without a rigid body", "templates/Body.json", R"({"type": "Rigidbody"}, )", "",
       at + "BulletProxy: SkateLauncher.BulletProxy: expected a Rigidbody on Body"},
      {"markers without their template", "levels/Level1.json", R"("MarkerPrefab": {"template": "Sparks"})", R"("MarkerPrefab": null)",
       "content/levels/Level1.json: root.children[6].children[3].components[0].MarkerPrefab: TrajectoryPredictor.MarkerPrefab: expected a reference"},
  };
  {
    // Loader, rider, creature and body are all written here, because the ending refers to
    // templates that the plain level does without.
    std::map<std::string, std::string> files{{"templates/Rider.json", kRider}, {"templates/Sparks.json", kSparks}, {"templates/Beast.json", kCreature},
                                             {"templates/Body.json", kBody}, {"levels/Level1.json", level}, {"scenes/game.json", kGame}};
    for (const auto& [name, text] : files) Write(name, text);
    // Without this, a mistake in kEnding or in the splice could pass for the problem a case is
    // looking for.
    EXPECT_EQ(Problems(), std::vector<std::string>{}) << "the fixture's ending is whole";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::map<std::string, std::string> files{{"templates/Rider.json", kRider}, {"templates/Sparks.json", kSparks}, {"templates/Beast.json", kCreature},
                                             {"templates/Body.json", kBody}, {"levels/Level1.json", level}, {"scenes/game.json", kGame}};
    // Only this one text differs from the set that was just found to be whole.
    Replace(files[c.File], c.From, c.To);
    for (const auto& [name, text] : files) Write(name, text);
    const std::vector<std::string> problems = Problems();
    // The same test for the start of a line as in the plain level's cases.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.rfind(c.Expected, 0) == 0; });
    EXPECT_TRUE(found) << "expected a line starting with\n  " << c.Expected << "\ngot:\n  " << testing::PrintToString(problems);
  }
}

// One unresolved path is reported twice, first by the loader as a path it cannot follow, and at
// the end by the game's check as an entry left empty. The order puts the cause before its
// consequence.
TEST_F(LevelCheckerTest, TheLoadersOwnProblemsComeFirst) {
  Write("templates/Rider.json", kRider);
  Write("templates/Sparks.json", kSparks);
  std::string level = kLevel;
  // Rival is still in the level but is no longer named; no object is called Nobody, so the path
  // leads nowhere.
  Replace(level, R"("ActivateSkaters": ["Rival"])", R"("ActivateSkaters": ["Nobody"])");
  Write("levels/Level1.json", level);
  Write("scenes/game.json", "{\"name\": \"game\", \"objects\": [}");
  const std::vector<std::string> problems = Problems();
  // Stops the test here if there are too few lines, since the checks below index into the list.
  // Three is a minimum, and the last check uses back() so that further lines in between do no
  // harm.
  ASSERT_GE(problems.size(), 3u) << testing::PrintToString(problems);
  // The unresolved path from the loader, the broken scene, then the game's empty entry.
  EXPECT_NE(problems[0].find("ActivateSkaters[0]"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("Nobody"), std::string::npos) << problems[0];
  // Compares the position with 0, so the line has to begin with the file and line number.
  EXPECT_EQ(problems[1].rfind("content/scenes/game.json: line 1", 0), 0u) << problems[1];
  EXPECT_NE(problems.back().find("LimitsTriggerComponent.ActivateSkaters[0]: expected an AI rider"), std::string::npos)
      << problems.back();
}

// Runs the same check on the real content folder in place of a fixture, so content that breaks a
// rule of the checker fails here.
TEST_F(LevelCheckerTest, TheShippedContentIsClean) {
  const fs::path shipped = TUBULAR_CONTENT_DIR;
  RenderAssets::LoadContent(shipped);
  std::vector<std::string> problems;
  // Leaves out two expected problems of the demo scene. Each exception asks for both the file and
  // a piece of the message, so the same message from another file still counts.
  for (const ContentError& e : LevelChecker::CheckContent(shipped)) {
    // The render demo's ride is the app's own component, which the game's tests do not link.
    if (e.File == "content/scenes/demo.json" && e.Message.find("DemoRide") != std::string::npos) continue;
    // The second exception is tied to the exact wording of the message, quotes included; a change
    // to that wording would bring the line back as a failure.
    if (e.File == "content/scenes/demo.json" && e.Message.find("\"Follower\" (it has none)") != std::string::npos) continue;
    problems.push_back(e.ToString());
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace tb
