// The voxelizer on tiny creatures: how many voxels each shape fills, mirrored parts, painting
// and carving, back voxels, the template it writes (ids by the hierarchy, cut planes) and the
// problems it reports.

#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/GameTestSupport.h"
#include "game/voxel/VoxelAssets.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "game/voxel/Voxelizer.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/RenderAssets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tb {
namespace {

// Names and colours pair up by position, so Skin is green, Eye is red and Horn is white. The
// template test relies on this order when it reads the arm's pixel back as Color(1, 1, 1).
const VoxelPalette& Palette() {
  static const VoxelPalette palette{{"Skin", "Eye", "Horn"}, {Color(0, 1, 0), Color(1, 0, 0), Color(1, 1, 1)}};
  return palette;
}

/// A creature of voxel size 1 whose only part holds `shapes` (a JSON array's inside).
std::string OnePart(const std::string& shapes, const std::string& extra = "") {
  // `extra` is pasted between two members of the JSON object, so it has to end with its own comma,
  // as in `"backRule": "FrontHemisphere", `.
  return R"({"name": "Tiny", "voxelSize": 1, )" + extra + R"("parts": [{"name": "Body", "shapes": [)" + shapes + "]}]}";
}

// Without `errors`, any reported problem fails the calling test; with it, the caller gets the list
// and judges it. The failure is an EXPECT and does not stop the test, so callers still have to
// check the optional before using it.
std::optional<VoxelizedCreature> Voxelize(const std::string& text, std::vector<ContentError>* errors = nullptr) {
  std::vector<ContentError> found;
  auto creature = Voxelizer::Voxelize(Json::parse(text), Palette(), {"Tiny.json", &found});
  // The list is replaced, not appended to. In the other branch `found.front()` is reached only
  // when the expectation fails, and then the list has at least one entry.
  if (errors) *errors = found;
  else EXPECT_TRUE(found.empty()) << found.front().ToString();
  return creature;
}

// A centre exactly on the surface counts as inside. The box of size 2 therefore holds -1, 0 and 1
// on each axis, 27 cells, and the thin box turned by 90 degrees holds y from -2 to 2, 5 cells. The
// tapering capsule gets 5 cells at y = 0 and one each at y = -1, 1, 2 and 3, so 9. The cylinder
// has flat ends: two layers of 5 make 10.
TEST(VoxelizerTest, EachShapeFillsTheCellsWhoseCentresItHolds) {
  struct Case {
    const char* Shape;
    int Voxels;
  };
  for (const Case& c : {
           // Whole-number centres within the radius: 1 + 6 for radius 1, 33 for radius 2.
           Case{R"({"sphere": {"center": [0, 0, 0], "radius": 1}, "color": "Skin"})", 7},
           Case{R"({"sphere": {"center": [0, 0, 0], "radius": 2}, "color": "Skin"})", 33},
           Case{R"({"box": {"center": [0, 0, 0], "size": [2, 2, 2]}, "color": "Skin"})", 27},
           Case{R"({"box": {"center": [0, 0, 0], "size": [4, 0.5, 0.5], "rotation": [0, 0, 90]}, "color": "Skin"})", 5},
           Case{R"({"ellipsoid": {"center": [0, 0, 0], "radii": [2, 1, 1]}, "color": "Skin"})", 9},
           Case{R"({"capsule": {"from": [0, 0, 0], "to": [0, 2, 0], "radius": 0.5}, "color": "Skin"})", 3},
           Case{R"({"capsule": {"from": [0, 0, 0], "to": [0, 3, 0], "radius": 1, "radiusTo": 0}, "color": "Horn"})", 9},
           Case{R"({"cylinder": {"from": [0, 0, 0], "to": [0, 1, 0], "radius": 1}, "color": "Skin"})", 10},
       }) {
    // OnePart sets the voxel size to 1, so lengths in the cases read directly as cell counts.
    const auto creature = Voxelize(OnePart(c.Shape));
    ASSERT_TRUE(creature) << c.Shape;
    EXPECT_EQ(creature->VoxelCount(), c.Voxels) << c.Shape;
  }
}

// The mirrored part has no entry of its own in the JSON. It is generated from ArmL and stands
// right after it in Parts, which is why two entries give three parts.
TEST(VoxelizerTest, AMirroredPartIsTheSameVoxelsReflectedInX) {
  const auto creature = Voxelize(R"({"name": "Tiny", "voxelSize": 0.5, "parts": [
    {"name": "Body", "shapes": [{"box": {"center": [0, 0, 0], "size": [1, 1, 1]}, "color": "Skin"}]},
    {"name": "ArmL", "mirror": "ArmR", "shapes": [
      {"capsule": {"from": [-1.5, 0, 0], "to": [-3, 1, 0.5], "radius": 0.5}, "color": "Skin"},
      {"sphere": {"center": [-3, 1, 0.5], "radius": 0.5}, "color": "Eye", "mode": "paint"}]}]})");
  ASSERT_TRUE(creature);
  ASSERT_EQ(creature->Parts.size(), 3u);
  const auto& left = creature->Parts[1];
  const auto& right = creature->Parts[2];
  EXPECT_EQ(left.Name, "ArmL");
  EXPECT_EQ(right.Name, "ArmR");
  ASSERT_EQ(left.Voxels.size(), right.Voxels.size());
  // The colour belongs to the key, so the painted tip of the arm has to be reflected too, not just
  // the outline. Equal sizes plus every right voxel being found here make the match hold both
  // ways, as long as no cell is listed twice.
  std::set<std::tuple<int, int, int, int>> mirrored;
  for (const auto& v : left.Voxels) {
    // The capsule comes no nearer to the middle than x = -1.5 + 0.5 = -1, so the whole left arm
    // lies on the negative side and the reflection cannot land on its own cells.
    EXPECT_LT(v.Cell.x, 0);
    mirrored.insert({-v.Cell.x, v.Cell.y, v.Cell.z, v.Color});
  }
  for (const auto& v : right.Voxels) EXPECT_TRUE(mirrored.count({v.Cell.x, v.Cell.y, v.Cell.z, v.Color})) << v.Cell.x;
}

// Shapes act on the creature as a whole, not just on their own part. Head's box has no height but
// still holds the centres at y = 1, so it takes that layer of 9 from Body; Head's carve then
// removes the cell at the origin, which Body owned. That leaves Body with 27 - 9 - 1 = 17.
TEST(VoxelizerTest, LaterShapesOverridePaintAndCarveEarlierOnes) {
  const auto creature = Voxelize(R"({"name": "Tiny", "voxelSize": 1, "parts": [
    {"name": "Body", "shapes": [{"box": {"center": [0, 0, 0], "size": [2, 2, 2]}, "color": "Skin"}]},
    {"name": "Head", "shapes": [
      {"box": {"center": [0, 1, 0], "size": [2, 0, 2]}, "color": "Horn"},
      {"sphere": {"center": [1, 1, -1], "radius": 0.1}, "color": "Eye", "mode": "paint"},
      {"sphere": {"center": [5, 5, 5], "radius": 0.1}, "color": "Eye", "mode": "paint"},
      {"sphere": {"center": [0, 0, 0], "radius": 0.1}, "mode": "carve"}]}]})");
  ASSERT_TRUE(creature);
  ASSERT_EQ(creature->Parts.size(), 2u);
  EXPECT_EQ(creature->Parts[0].Voxels.size(), 17u) << "27 less the top layer of 9 less the carved centre";
  ASSERT_EQ(creature->Parts[1].Voxels.size(), 9u) << "painting outside the creature adds nothing";
  // Paint changes the colour of cells that are already filled. The sphere at (1, 1, -1) covers a
  // single centre, so one of Head's nine voxels turns to Eye and the other eight stay Horn.
  int eyes = 0;
  for (const auto& v : creature->Parts[1].Voxels) eyes += v.Color == Palette().Find("Eye") ? 1 : 0;
  EXPECT_EQ(eyes, 1);
}

// The same 27-voxel cube is built under the default rule and under FrontHemisphere. By default
// only the centre cell, closed in on all sides, is a back voxel.
TEST(VoxelizerTest, BackVoxelsAreTheEnclosedOnesOrThoseOnlyOpenToTheBack) {
  const std::string cube = R"({"box": {"center": [0, 0, 0], "size": [2, 2, 2]}, "color": "Skin"})";
  const auto enclosed = Voxelize(OnePart(cube));
  const auto front = Voxelize(OnePart(cube, R"("backRule": "FrontHemisphere", )"));
  ASSERT_TRUE(enclosed && front);
  EXPECT_EQ(enclosed->BackCount(), 1);
  // The centre, and the middle of the back face (+z, away from the rider).
  EXPECT_EQ(front->BackCount(), 2);
  // The condition picks exactly (0, 0, 0) and (0, 0, 1). The middle of the front face, (0, 0, -1),
  // has to stay a front voxel, so a rule with the z direction reversed would fail here even though
  // the count would still be 2.
  for (const auto& v : front->Parts[0].Voxels) {
    EXPECT_EQ(v.Back, v.Cell.x == 0 && v.Cell.y == 0 && v.Cell.z >= 0) << v.Cell.x << v.Cell.y << v.Cell.z;
  }
}

// The constructor runs before each test body, so the component types and the render assets are in
// place before any template that uses them is loaded or instantiated.
class VoxelizerTemplateTest : public test::GameTest {
 protected:
  VoxelizerTemplateTest() {
    test::RegisterGameContentTypes();
    RenderAssets::LoadContent(ContentPaths::Dir());  // the voxel material and its palette
  }
};

// Follows a creature the whole way: voxelized, written out as template JSON, loaded by the
// library, instantiated in a world and then inspected. The JSON goes through dump(), so what is
// tested is the text that would be written and not an object in memory.
TEST_F(VoxelizerTemplateTest, TheTemplateLoadsWithIdsByTheHierarchyAndItsCutPlanes) {
  const auto creature = Voxelize(R"({"name": "TinyOgre", "voxelSize": 0.5, "parts": [
    {"name": "Body", "shapes": [{"box": {"center": [0, 1, 0], "size": [2, 2, 2]}, "color": "Skin"}]},
    {"name": "ArmL", "mirror": "ArmR", "shapes": [{"box": {"center": [-2, 1.5, 0], "size": [1.5, 0.5, 0.5]}, "color": "Horn"}]},
    {"name": "Head", "shapes": [{"sphere": {"center": [0, 3, 0], "radius": 0.6}, "color": "Skin"}]}],
   "planes": [{"name": "Neck", "position": [0, 2.25, 0], "size": [1, 0.3, 1], "direction": "Up"},
              {"name": "ShoulderL", "mirror": "ShoulderR", "position": [-1.25, 1.5, 0], "size": [0.3, 1, 1], "rotation": [0, 10, 20], "direction": "Left"}]})");
  ASSERT_TRUE(creature);

  std::vector<TemplateLibrary::Source> sources;
  // One cell template for each of the three palette colours, 0 for Skin, 1 for Eye and 2 for Horn.
  // They are loaded together with the creature's own template.
  for (int cell = 0; cell < 3; ++cell) sources.push_back({"cell.json", Voxelizer::CellTemplateJson(cell).dump()});
  sources.push_back({"TinyOgre.json", Voxelizer::TemplateJson(*creature).dump()});
  World world;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  const std::vector<ContentError> errors = lib.LoadSources(sources);
  ASSERT_TRUE(errors.empty()) << errors.front().ToString();

  GameObject& copy = world.Instantiate(*lib.Find("TinyOgre"));
  const auto* target = copy.GetComponent<VoxelObjectComponent>();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(static_cast<int>(target->GetVoxels().size()), creature->VoxelCount()) << "every voxel under its own id";
  // Back voxels do not count towards health, only the ones that are not marked as back.
  EXPECT_EQ(target->GetStartHealth(), creature->VoxelCount() - creature->BackCount());
  for (const auto& [id, voxel] : target->GetVoxels()) {
    const Transform& t = voxel->GetTransform();
    // The id can be worked out from the hierarchy alone: the fourth voxel (index 3) of the part at
    // index 0 is 10003, and the first voxel of the next part is 20000. Ids stay distinct as long
    // as no part has more than 10000 children, and reordering siblings would change them.
    EXPECT_EQ(id, t.SiblingIndex() + 10000 * (t.Parent()->SiblingIndex() + 1));
    EXPECT_EQ(t.Parent()->Parent(), &copy.GetTransform()) << "voxels sit in their part, below the root";
    // One voxel: the shared mesh of its colour on its filter and its collider, a kinematic body.
    const auto* filter = voxel->GetComponent<MeshFilter>();
    const auto* collider = voxel->GetComponent<MeshCollider>();
    ASSERT_TRUE(filter && collider && voxel->GetComponent<MeshRenderer>() && voxel->GetComponent<VoxelMarker>());
    EXPECT_EQ(filter->GetMesh(), collider->Mesh().Get());
    EXPECT_TRUE(voxel->GetComponent<Rigidbody>()->IsKinematic());
    EXPECT_EQ(voxel->Tag(), "Voxel");
    EXPECT_EQ(voxel->Layer(), VoxelAssets::VoxelLayer);
  }
  // A ray at the arm from the front, on the voxels' layer, meets the arm's voxel (not the
  // shoulder's slab) and its texture coordinate is the pixel of the arm's colour.
  world.Frame(0.02f);
  // The arm's box spans x from -2.75 to -1.25 around y = 1.5, so this ray passes through it well
  // away from its ends.
  const auto hit = Physics::Raycast(Vec3(-2, 1.5f, -5), Axis::Forward, 20.0f, LayerMask::Of(VoxelAssets::VoxelLayer));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Object->GetTransform().Parent()->GetGameObject().Name(), "ArmL");
  EXPECT_EQ(VoxelAssets::CellAt(hit->TextureCoord), Palette().Find("Horn"));
  // Reads the same coordinate through the texture itself, so the layout CellAt assumes and the
  // pixels PaletteTexture writes are checked against each other.
  const auto texture = Voxelizer::PaletteTexture(Palette());
  EXPECT_EQ(texture->GetPixelAt(hit->TextureCoord.x, hit->TextureCoord.y), Color(1, 1, 1));

  ASSERT_EQ(target->SliceDestroyPlanes.size(), 3u);
  using Dir = VoxelObjectComponent::DestroyPlaneDirectionEnum;
  // Two planes in the JSON give three here. ShoulderR is generated straight after ShoulderL, with
  // its direction turned from Left to Right.
  const Dir expected[] = {Dir::Up, Dir::Left, Dir::Right};
  for (size_t i = 0; i < 3; ++i) {
    const auto& plane = target->SliceDestroyPlanes[i];
    ASSERT_TRUE(plane.Object);
    EXPECT_EQ(plane.DestroyDirection, expected[i]);
    EXPECT_FALSE(plane.Activated);
    const auto* box = plane.Object->GetGameObject().GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsTrigger()) << "a slab never pushes the rider or the voxels";
  }
  // The mirrored shoulder stands on the other side and cuts away from the body there too.
  const Transform& left = *target->SliceDestroyPlanes[1].Object;
  const Transform& right = *target->SliceDestroyPlanes[2].Object;
  EXPECT_NEAR(right.Position().x, -left.Position().x, 1e-4f);
  // Left cuts along the slab's own negative x axis and Right along the positive one. The 10 and 20
  // degree turns leave about 0.93 of that axis along world x, so 0.5 tolerates the tilt but
  // catches a flipped direction.
  EXPECT_GT(glm::dot(-left.Right(), Vec3(-1, 0, 0)), 0.5f) << "ShoulderL cuts off -x";
  EXPECT_GT(glm::dot(right.Right(), Vec3(1, 0, 0)), 0.5f) << "ShoulderR cuts off +x";
  EXPECT_NEAR(glm::length(left.Position() - Vec3(-1.25f, 1.5f, 0)), 0.0f, 1e-4f) << "planes are placed in metres";
}

TEST(VoxelizerTest, BadCreatureFilesNameTheProblemAndGiveNothing) {
  // Text is a std::string because several cases are built by joining pieces, and the case has to
  // own the result while the loop runs. Path is always a literal, so a pointer is enough.
  struct Case {
    std::string Text;
    const char* Path;
  };
  const std::string box = R"({"box": {"center": [0, 0, 0], "size": [1, 1, 1]}, "color": "Skin"})";
  // The path names the deepest place that can be blamed. An unknown shape such as `cone` stops at
  // the shape itself, while a bad radius goes down to the field. The last two cases concern the
  // whole result and report `parts`: a box of size 30 fills 31 cells a side, 29791 voxels, and a
  // lone carve leaves none.
  for (const Case& c : {
           Case{R"({"name": "X", "parts": [{"name": "B", "shapes": [)" + box + "]}]}", "voxelSize"},
           Case{OnePart(R"({"box": {"center": [0, 0, 0], "size": [1, 1, 1]}, "color": "Purple"})"), "parts[0].shapes[0].color"},
           Case{OnePart(R"({"cone": {"center": [0, 0, 0]}, "color": "Skin"})"), "parts[0].shapes[0]"},
           Case{OnePart(R"({"sphere": {"center": [0, 0], "radius": 1}, "color": "Skin"})"), "parts[0].shapes[0].sphere.center"},
           Case{OnePart(R"({"sphere": {"center": [0, 0, 0], "radius": -1}, "color": "Skin"})"), "parts[0].shapes[0].sphere.radius"},
           Case{OnePart(box, R"("planes": [{"name": "N", "position": [0, 0, 0], "size": [1, 1, 1], "direction": "Sideways"}], )"),
                "planes[0].direction"},
           Case{R"({"name": "X", "voxelSize": 1, "parts": [{"name": "B", "mirror": "B", "shapes": [)" + box + "]}]}",
                "parts[0].mirror"},
           Case{OnePart(R"({"box": {"center": [0, 0, 0], "size": [30, 30, 30]}, "color": "Skin"})"), "parts"},
           Case{OnePart(R"({"sphere": {"center": [0, 0, 0], "radius": 0.2}, "mode": "carve"})"), "parts"},
       }) {
    std::vector<ContentError> errors;
    EXPECT_FALSE(Voxelize(c.Text, &errors)) << c.Text;
    ASSERT_FALSE(errors.empty()) << c.Text;
    // Only the first problem is compared, so a file may report more after it.
    EXPECT_EQ(errors.front().Path, c.Path) << errors.front().ToString();
  }
}

}  // namespace
}  // namespace tb
