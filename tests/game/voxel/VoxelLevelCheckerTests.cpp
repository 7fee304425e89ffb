// The level checker on voxel creatures: shared voxel ids, voxels that no creature target
// counts, and cut planes without their slab, each found with its file and JSON path.

#include "game/GameTestSupport.h"

#include "game/flow/LevelChecker.h"
#include "render/RenderAssets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Runs LevelChecker over small content folders written to a temporary directory. The fixture
// registers the component types and built-in render assets, then writes a one-voxel Cube template
// that the creatures instance by name. A test adds its own templates with Write and calls
// Problems, which checks the whole folder and returns the errors as text. The expected strings
// hold file, JSON path and wording, so changing any of these in the checker shows up here.
class VoxelLevelCheckerTest : public test::GameTest {
 protected:
  VoxelLevelCheckerTest() {
    test::RegisterGameContentTypes();
    RenderAssets::RegisterBuiltins();
    fs::create_directories(dir / "templates");
    Write("templates/Cube.json", R"({"template": "Cube", "root": {"tag": "Voxel", "components": [
      {"type": "BoxCollider"}, {"type": "VoxelMarker"}]}})");
  }
  // The stream is a temporary that closes at the end of the statement, so the text is written out
  // before the checker reads it.
  void Write(const std::string& relative, const std::string& text) { std::ofstream(dir / relative) << text; }
  std::vector<std::string> Problems() {
    std::vector<std::string> out;
    for (const ContentError& e : LevelChecker::CheckContent(dir)) out.push_back(e.ToString());
    return out;
  }

  // Must stay above `dir`, whose initialiser uses its path. The last part of `dir`, "content", is
  // what the expected messages start with.
  test::TempDir temp;
  fs::path dir = temp.Path() / "content";
};

TEST_F(VoxelLevelCheckerTest, ACleanCreatureHasNoProblems) {
  // An id is 10000 × (parent's index + 1) + own index: Body gives 10000 and 10001, Head gives
  // 20000, so none is shared.
  Write("templates/Good.json", R"({"template": "Good", "root": {
    "components": [{"type": "VoxelObjectComponent", "SliceDestroyPlanes": [{"Object": "Planes/Neck", "DestroyDirection": "Up"}]}],
    "children": [
      {"name": "Body", "children": [{"instance": "Cube"}, {"instance": "Cube", "position": [1, 0, 0]}]},
      {"name": "Head", "children": [{"instance": "Cube", "position": [0, 1, 0]}]},
      {"name": "Planes", "children": [{"name": "Neck", "components": [{"type": "BoxCollider", "IsTrigger": true}]}]}]}})");
  EXPECT_EQ(Problems(), std::vector<std::string>{});
}

TEST_F(VoxelLevelCheckerTest, EachVoxelProblemIsFoundWhereItWasWritten) {
  // Voxels at two depths: the second voxel of Body/Arm (parent index 0) and the voxel at
  // index 1 of Body (parent index 0 too) both get 10001.
  Write("templates/Shared.json", R"({"template": "Shared", "root": {
    "components": [{"type": "VoxelObjectComponent"}],
    "children": [{"name": "Body", "children": [{"name": "Arm", "children": [{"instance": "Cube"}, {"instance": "Cube"}]},
                                               {"instance": "Cube"}]}]}})");
  Write("templates/NoTarget.json", R"({"template": "NoTarget", "root": {
    "children": [{"name": "Body", "children": [{"instance": "Cube"}, {"instance": "Cube"}]}]}})");
  Write("templates/NoSlab.json", R"({"template": "NoSlab", "root": {
    "components": [{"type": "VoxelObjectComponent", "SliceDestroyPlanes": [
      {"Object": "Neck", "DestroyDirection": "Up"}, {"Object": null, "DestroyDirection": "Left"}]}],
    "children": [{"name": "Body", "children": [{"instance": "Cube"}]}, {"name": "Neck"}]}})");
  const std::vector<std::string> problems = Problems();
  // rfind with position 0 is a prefix test, so the file and path must open the message, while the
  // fragment may stand anywhere in it.
  const auto has = [&](const std::string& start, const std::string& fragment) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.rfind(start, 0) == 0 && p.find(fragment) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("content/templates/Shared.json: root.components[0]: VoxelObjectComponent: ", "10001 is the id of Body/Arm/Cube and of Body/Cube"));
  EXPECT_TRUE(has("content/templates/NoTarget.json: root: ", "2 voxels (Body/Cube first) without a VoxelObjectComponent"));
  EXPECT_TRUE(has("content/templates/NoSlab.json: root.components[0].SliceDestroyPlanes[0].Object: ", "expected a BoxCollider on Neck"));
  EXPECT_TRUE(has("content/templates/NoSlab.json: root.components[0].SliceDestroyPlanes[1].Object: ", "got none"));
  // One shared id, one template without a target and two bad planes make 4. Cube.json also holds a
  // voxel without a target, and must not add a fifth.
  EXPECT_EQ(problems.size(), 4u) << "the voxel piece itself is no creature";
}

}  // namespace
}  // namespace tb
