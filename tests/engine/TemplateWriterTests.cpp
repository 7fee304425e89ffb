// Writing object trees back to template files: what the reader builds from the written file
// is the tree that was written, and copies of small pieces stay instances.

#include "engine/Asset.h"
#include "engine/ComponentRegistry.h"
#include "engine/ContentFormat.h"
#include "engine/Log.h"
#include "engine/MeshData.h"
#include "engine/MeshFile.h"
#include "engine/Tags.h"
#include "engine/TemplateLibrary.h"
#include "engine/TemplateWriter.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

enum class WriterMode { Walk, Run, Fly };

// Described by a plain VisitFields without being a component. The fixture uses it both as a list
// element and as a single field.
struct WriterStep {
  float At = 0.0f;
  Handle<Transform> Target;
  void VisitFields(FieldVisitor& v) {
    v.Field("At", At);
    v.Field("Target", Target);
  }
};

// Every kind of field a component can describe.
class WriterFixture : public Component {
 public:
  TB_COMPONENT(WriterFixture)
  bool Flag = false;
  // Several defaults differ from zero, and kModel sets other values, so a field that got lost on
  // the way shows up as its default.
  int Count = 3;
  float Speed = 1.0f;
  std::string Label = "none";
  Vec2 Size2{0.0f};
  Vec3 Offset{0.0f};
  Vec4 Weights{0.0f};
  Quat Turn = IdentityQuat();
  Color Tint;
  Gradient Fade;
  LayerMask Mask;
  WriterMode Mode = WriterMode::Walk;
  Handle<GameObject> Object;
  Handle<Transform> Follower;
  Handle<GameObject> Prefab;
  Handle<MeshData> Mesh;
  std::vector<float> Sizes;
  std::vector<WriterStep> Steps;
  WriterStep First;

  // The names given here are the keys used in the template text. A field missing from this list
  // would neither be read nor written.
  void VisitFields(FieldVisitor& v) override {
    v.Field("Flag", Flag);
    v.Field("Count", Count);
    v.Field("Speed", Speed);
    v.Field("Label", Label);
    v.Field("Size2", Size2);
    v.Field("Offset", Offset);
    v.Field("Weights", Weights);
    v.Field("Turn", Turn);
    v.Field("Tint", Tint);
    v.Field("Fade", Fade);
    v.Field("Mask", Mask);
    // The names stand in the order of the enumerators, so "Fly", the third name, reads as
    // WriterMode::Fly.
    v.Enum("Mode", Mode, {"Walk", "Run", "Fly"});
    v.Field("Object", Object);
    v.Field("Follower", Follower);
    // The same type as Object, but kModel fills it with {"template": "Cell"} instead of a path, so
    // the writer has to tell a template from an object in the tree.
    v.Field("Prefab", Prefab);
    v.Field("Mesh", Mesh);
    v.Field("Sizes", Sizes);
    v.Field("Steps", Steps);
    v.Field("First", First);
  }
};

// Cell carries two of these, so a difference in one copy has to say which of them it means:
// "WriterPiece[1]" is the second, counted from 0.
class WriterPiece : public Component {
 public:
  TB_COMPONENT(WriterPiece)
  int Value = 0;
  // The piece sets this to 4 on its second component. A copy that puts it back to 1 equals the
  // default but still differs from the piece.
  float Weight = 1.0f;
  void VisitFields(FieldVisitor& v) override {
    v.Field("Value", Value);
    v.Field("Weight", Weight);
  }
};

// The first component ends up with Value 2 and Weight 1, the second with Value 0 and Weight 4.
constexpr const char* kPiece = R"({"template": "Cell", "root": {"tag": "Gate", "layer": "Pieces",
  "components": [{"type": "WriterPiece", "Value": 2}, {"type": "WriterPiece", "Weight": 4}]}})";

// Body holds the four children the instance test looks at by index: Arm, a copy that is only
// moved, a copy with changed tag and fields, and a renamed copy with an extra child.
constexpr const char* kModel = R"({"template": "Model", "root": {
  "tag": "Level", "scale": 0.25,
  "components": [{"type": "WriterFixture", "Flag": true, "Count": -7, "Speed": 0.1, "Label": "Ogre \"big\"",
    "Size2": [1.5, 2], "Offset": [0.3, -2, 1e-3], "Weights": [1, 2, 3, 4], "Turn": [30, 45, 10],
    "Tint": "#FF8000CC", "Fade": {"colors": [[0, "#FF0000"], [1, "#0000FF"]], "alphas": [[0, 1], [0.5, 0.25]]},
    "Mask": ["Pieces", 3], "Mode": "Fly", "Object": "Body/Arm", "Follower": ".", "Prefab": {"template": "Cell"},
    "Mesh": "WriterCube", "Sizes": [0.5, 1.25], "Steps": [{"At": 0.5, "Target": "Body"}, {"At": 2}],
    "First": {"At": 9, "Target": "Body/Arm"}}],
  "children": [
    {"name": "Body", "active": false, "position": [1, 2, 3], "rotation": [0, 90, 0], "children": [
      {"name": "Arm", "layer": 9, "scale": [1, 2, 3]},
      {"instance": "Cell", "position": [4, 5, 6]},
      {"instance": "Cell", "position": [4, 5, 7], "tag": "Untagged", "WriterPiece[1]": {"Weight": 1, "Value": 5}},
      {"instance": "Cell", "name": "Renamed", "children": [{"name": "Extra"}]}]}]}})";

class TemplateWriterTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The component types, tags, layer name and mesh are
  // registered outside any World and must be there before a template naming them is loaded: kPiece
  // asks for tag "Gate" and layer "Pieces", kModel for mesh "WriterCube".
  static void SetUpTestSuite() {
    RegisterEngineComponents();
    ComponentRegistry::Register<WriterFixture>();
    ComponentRegistry::Register<WriterPiece>();
    TagList::Add({"Gate", "Level"});
    LayerNames::Set(8, "Pieces");
    auto cube = std::make_shared<MeshData>("WriterCube");
    cube->Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    cube->Indices = {0, 1, 2};
    Assets::Add(cube);
  }
  void SetUp() override { Log::SetEchoToConsole(false); }
  // Puts the echo back after each test, so the setting does not carry over into other suites of
  // the same run.
  void TearDown() override { Log::SetEchoToConsole(true); }

  /// Loads the piece and `model` into a fresh library and writes the model back.
  static std::string RoundTrip(World& world, const std::string& model, std::vector<std::string>* warnings = nullptr) {
    TemplateLibrary& lib = world.Service<TemplateLibrary>();
    const auto errors = lib.LoadSources({{"Cell.json", kPiece}, {"Model.json", model}});
    // EXPECT is used because ASSERT returns without a value and so only compiles in functions
    // returning void.
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front().ToString());
    TemplateWriter writer(&lib);
    const Json json = writer.TemplateJson(*lib.Find("Model"), "Model");
    // Copied after TemplateJson, since the writer gathers its warnings while it writes.
    if (warnings) *warnings = writer.Warnings();
    return ContentFormat::Dump(json);
  }
};

// The two written texts are compared with each other, not with kModel, because hand-written text
// may spell the same tree differently. The field checks then look at the second world, which was
// built from written text alone.
TEST_F(TemplateWriterTest, WhatIsWrittenReadsBackAsTheSameTree) {
  World first;
  const std::string once = RoundTrip(first, kModel);
  World second;
  const std::string twice = RoundTrip(second, once);
  EXPECT_EQ(once, twice) << "writing what was read changes nothing";

  GameObject& model = *second.Service<TemplateLibrary>().Find("Model");
  const auto& f = *model.GetComponent<WriterFixture>();
  EXPECT_TRUE(f.Flag);
  EXPECT_EQ(f.Count, -7);
  EXPECT_EQ(f.Speed, 0.1f) << "floats keep their exact value";
  EXPECT_EQ(f.Label, "Ogre \"big\"");
  EXPECT_EQ(f.Offset, Vec3(0.3f, -2.0f, 1e-3f));
  EXPECT_EQ(f.Weights, Vec4(1, 2, 3, 4));
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1.
  EXPECT_GT(std::abs(glm::dot(f.Turn, Euler(30, 45, 10))), 1.0f - 1e-6f);
  // The last two digits of #FF8000CC are the alpha: CC is 204, and 204 / 255 = 0.8.
  EXPECT_NEAR(f.Tint.a, 0.8f, 1e-6f);
  ASSERT_EQ(f.Fade.AlphaKeys.size(), 2u);
  EXPECT_EQ(f.Fade.AlphaKeys[1].Alpha, 0.25f);
  // "Pieces" is layer 8 and the plain number 3 is layer 3, so the mask is 256 + 8 = 264.
  EXPECT_EQ(f.Mask.Value, (1u << 8) | (1u << 3));
  EXPECT_EQ(f.Mode, WriterMode::Fly);
  // Paths are resolved from the object that carries the component: "Body/Arm" goes down two
  // levels, "." is the object itself.
  EXPECT_EQ(f.Object.Get(), &model.GetTransform().Find("Body/Arm")->GetGameObject());
  EXPECT_EQ(f.Follower.Get(), &model.GetTransform());
  // The handle points at the template in this world's own library, not at one of the copies under
  // Body.
  EXPECT_EQ(f.Prefab.Get(), second.Service<TemplateLibrary>().Find("Cell"));
  // Meshes are found by name in Assets, which both worlds share, so this is the very mesh
  // registered for the suite.
  EXPECT_EQ(f.Mesh.Get(), Assets::Find<MeshData>("WriterCube"));
  EXPECT_EQ(f.Sizes, (std::vector<float>{0.5f, 1.25f}));
  ASSERT_EQ(f.Steps.size(), 2u);
  EXPECT_EQ(f.Steps[0].Target.Get(), &model.GetTransform().Find("Body")->GetGameObject().GetTransform());
  // The second step names no target in kModel, so the handle has to stay empty after both trips.
  EXPECT_FALSE(f.Steps[1].Target);
  EXPECT_EQ(f.First.At, 9.0f);

  EXPECT_EQ(model.Tag(), "Level");
  // A single number for scale applies to all three axes.
  EXPECT_EQ(model.GetTransform().LocalScale(), Vec3(0.25f));
  const GameObject& body = model.GetTransform().Find("Body")->GetGameObject();
  EXPECT_FALSE(body.ActiveSelf());
  EXPECT_EQ(body.GetTransform().LocalPosition(), Vec3(1, 2, 3));
  const GameObject& arm = model.GetTransform().Find("Body/Arm")->GetGameObject();
  EXPECT_EQ(arm.Layer(), 9);
  EXPECT_EQ(arm.GetTransform().LocalScale(), Vec3(1, 2, 3));
}

// Checks the written form first, then loads it again to see that the shortened form still builds
// the full copy.
TEST_F(TemplateWriterTest, CopiesOfPiecesAreWrittenAsInstancesWithTheirDifferencesOnly) {
  World world;
  const Json json = Json::parse(RoundTrip(world, kModel));
  const Json& cells = json["root"]["children"][0]["children"];
  ASSERT_EQ(cells.size(), 4u);
  // Name, tag, layer and components equal the piece's, so only the position is left to write.
  EXPECT_EQ(cells[1], Json::parse(R"({"instance": "Cell", "position": [4, 5, 6]})"));
  // The piece's tag is "Gate", so "Untagged" is a difference and has to be written. The first
  // WriterPiece is unchanged and is not mentioned.
  EXPECT_EQ(cells[2], Json::parse(R"({"instance": "Cell", "tag": "Untagged", "position": [4, 5, 7], "WriterPiece[1]": {"Value": 5, "Weight": 1}})"));
  // A renamed copy no longer carries the piece's name, so it is written out in full.
  EXPECT_EQ(cells[3]["name"], "Renamed");
  EXPECT_FALSE(cells[3].contains("instance"));

  World back;
  TemplateLibrary& lib = back.Service<TemplateLibrary>();
  ASSERT_TRUE(lib.LoadSources({{"Cell.json", kPiece}, {"Model.json", json.dump()}}).empty());
  // Child 2 of Body is the copy with the changed tag and fields.
  const GameObject& copy = lib.Find("Model")->GetTransform().Find("Body")->GetChild(2).GetGameObject();
  const auto pieces = copy.GetComponents<WriterPiece>();
  ASSERT_EQ(pieces.size(), 2u);
  // This value was not written for the copy. It comes from the piece when the instance is built.
  EXPECT_EQ(pieces[0]->Value, 2);
  EXPECT_EQ(pieces[1]->Value, 5);
  EXPECT_EQ(pieces[1]->Weight, 1.0f) << "a field set back to its default is written";
  // The layer is not in the written copy either, so 8 shows that it still comes from the piece.
  EXPECT_EQ(copy.Layer(), 8);
}

TEST_F(TemplateWriterTest, WhatCannotBeReadBackIsAWarningAndNull) {
  World world;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  ASSERT_TRUE(lib.LoadSources({{"Model.json", R"({"template": "Model", "root": {
      "components": [{"type": "WriterFixture"}], "children": [{"name": "Twin"}, {"name": "Twin"}]}})"}}).empty());
  GameObject& model = *lib.Find("Model");
  // Made outside the model's tree, so no path from the model leads to it.
  GameObject& outside = world.CreateTemplateObject("Outside");
  auto& f = *model.GetComponent<WriterFixture>();
  f.Object = Handle<GameObject>(&outside);
  // Points at the second of two children with the same name. The path "Twin" is still written, but
  // it cannot tell the two apart, hence a warning instead of a null.
  f.Follower = Handle<Transform>(&model.GetTransform().GetChild(1));
  // Never handed to Assets, so there is no registered name to write. The shared pointer keeps the
  // mesh alive while the handle is in use.
  auto unnamed = std::make_shared<MeshData>("NeverRegistered");
  f.Mesh = Handle<MeshData>(unnamed.get());

  TemplateWriter writer(&lib);
  const Json json = writer.TemplateJson(model, "Model");
  const Json& c = json["root"]["components"][0];
  // Written as null, which is the new component's value: left out.
  EXPECT_FALSE(c.contains("Object"));
  EXPECT_FALSE(c.contains("Mesh"));
  EXPECT_EQ(c.at("Follower"), "Twin");
  // One warning each for the outside object, the ambiguous name and the unregistered mesh.
  ASSERT_EQ(writer.Warnings().size(), 3u);
  // Every warning has to name the component type, so that a reader can find the field it is about.
  for (const std::string& w : writer.Warnings()) EXPECT_NE(w.find("WriterFixture"), std::string::npos) << w;
}

TEST_F(TemplateWriterTest, MeshFilesKeepEveryVertexAndRefuseBrokenMeshes) {
  MeshData mesh("Chunk7");
  mesh.Positions = {{0, 0, 0}, {0.25f, 0, 0}, {0, 0.1f, 0}};
  mesh.Normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  mesh.UVs = {{0.03125f, 0.03125f}, {0.03125f, 0.03125f}, {0.5f, 0.5f}};
  mesh.Indices = {0, 2, 1};
  std::vector<ContentError> errors;
  // The detour through dump and parse makes the numbers pass through text. The comparisons below
  // are exact, so 0.1f has to come back as the same float.
  const auto back = MeshFile::FromJson(Json::parse(MeshFile::ToJson({&mesh}).dump()), {"m.json", &errors});
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->Name(), "Chunk7");
  EXPECT_EQ(back[0]->Positions, mesh.Positions);
  EXPECT_EQ(back[0]->UVs, mesh.UVs);
  EXPECT_EQ(back[0]->Indices, mesh.Indices);

  // Each mesh breaks one rule. A has six numbers, so two vertices, and index 2 is out of range. B
  // has two numbers, which is not a whole vertex. C has one vertex but two UV pairs.
  const auto broken = MeshFile::FromJson(Json::parse(R"({"meshes": [
      {"name": "A", "positions": [0, 0, 0, 1, 1, 1], "indices": [0, 1, 2]},
      {"name": "B", "positions": [0, 0], "indices": []},
      {"name": "C", "positions": [0, 0, 0], "uvs": [0, 0, 1, 1], "indices": []}]})"),
                                         {"m.json", &errors});
  EXPECT_TRUE(broken.empty());
  // The list was empty after the first read, so these three errors all come from the broken
  // meshes, in file order.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].Path, "meshes[0].indices");
  EXPECT_EQ(errors[1].Path, "meshes[1].positions");
  EXPECT_EQ(errors[2].Path, "meshes[2].uvs");
}

}  // namespace
}  // namespace tb
