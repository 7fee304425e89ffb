/*
 * Loads scene and template JSON into fresh Worlds and compares the resulting objects, and the
 * exact error lines, with what the text asks for. Fixture components offer fields to fill, note
 * their creation or act as a spline; the suite registers them, with tags, a layer name and an
 * asset, once. Scene text goes through LoadScene, which returns the roots and errors, and any
 * templates it uses must be in that World's TemplateLibrary first. The creation journal and the
 * placement resolver are global, so SetUp resets them. The last tests turn to fixture files on
 * disk, the component registry and the path rules.
 */
#include "engine/Asset.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/SceneFile.h"
#include "engine/Tags.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tb {
namespace {

namespace fs = std::filesystem;

// TUBULAR_TEST_DIR is supplied by the build, so the path does not depend on the working directory.
// Tests count the errors found in this folder, so adding a file with a problem changes the total
// expected from CheckContent.
const fs::path kFixtureContent = fs::path(TUBULAR_TEST_DIR) / "engine" / "fixtures" / "content";

// ---------------------------------------------------------------------------------------------
// Fixture components: every kind of field a component can describe.

enum class RideMode { Size, Power, BoardOnly };

class FixtureMaterial : public Asset {
 public:
  static constexpr const char* AssetTypeName = "FixtureMaterial";
  using Asset::Asset;
};

class FixtureTarget : public Component {
 public:
  TB_COMPONENT(FixtureTarget)
  int Id = 0;
  void VisitFields(FieldVisitor& v) override { v.Field("Id", Id); }
};

// A record, not a component: it has VisitFields but no base class, and sits in a field or a vector
// of a component. Its members get their own place in error paths, such as Steps[0].Time.
struct FixtureStep {
  float At = 0.0f;
  int Count = 0;
  Handle<GameObject> Target;
  void VisitFields(FieldVisitor& v) {
    v.Field("At", At);
    v.Field("Count", Count);
    v.Field("Target", Target);
  }
};

// The defaults matter as much as the members: tests rely on them where the text leaves a value out
// or gives a bad one, such as Speed staying at 1 after "fast".
class FixtureAllFields : public Component {
 public:
  TB_COMPONENT(FixtureAllFields)
  bool Flag = false;
  int Count = 0;
  float Speed = 1.0f;
  std::string Label;
  Vec2 Size2{0.0f};
  Vec3 Offset{0.0f};
  Vec4 Weights{0.0f};
  Quat Turn = IdentityQuat();
  Color Tint;
  Gradient Fade;
  LayerMask Mask;
  RideMode Mode = RideMode::Size;
  Handle<GameObject> Object;
  Handle<Transform> Follower;
  Handle<FixtureTarget> Target;
  Handle<FixtureMaterial> Material;
  std::vector<float> Sizes;
  std::vector<Handle<GameObject>> Prefabs;
  std::vector<FixtureStep> Steps;
  std::vector<std::vector<int>> Grid;
  FixtureStep First;

  // The order here is the order of the error lines: in the wrong-value case the text puts Speed
  // before Flag, yet Flag is reported first. Moving a line therefore changes expected lists in
  // kErrorCases. The names must match the JSON keys exactly, since "ID" is refused where the field
  // is "Id".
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
    // No values are passed with the names, so position ties each name to its enumerator:
    // "BoardOnly" is third and stands for the value 2. A new enumerator needs its name at the same
    // place in this list.
    v.Enum("Mode", Mode, {"Size", "Power", "BoardOnly"});
    v.Field("Object", Object);
    v.Field("Follower", Follower);
    v.Field("Target", Target);
    v.Field("Material", Material);
    v.Field("Sizes", Sizes);
    v.Field("Prefabs", Prefabs);
    v.Field("Steps", Steps);
    v.Field("Grid", Grid);
    v.Field("First", First);
  }
};

// Notes, at creation, its object's name and whether its reference was already set.
class CreationProbe : public Component {
 public:
  TB_COMPONENT(CreationProbe)
  static std::vector<std::string>& Journal() {
    // One list for the whole process, shared by the probes of every World, so a test that loads
    // twice has to clear it in between.
    static std::vector<std::string> journal;
    return journal;
  }
  Handle<GameObject> Other;
  void VisitFields(FieldVisitor& v) override { v.Field("Other", Other); }
  // Writes "A+B1" when Other is already set and just "B1" when it is empty, so an OnCreate that
  // came too early would show as a missing suffix.
  void OnCreate() override { Journal().push_back(GetGameObject().Name() + (Other ? "+" + Other->Name() : "")); }
};

// A straight spline from Start to End, enough to place pieces by percent.
class FixtureSpline : public Component {
 public:
  TB_COMPONENT(FixtureSpline)
  Vec3 Start{0.0f};
  Vec3 End{0.0f, 0.0f, 100.0f};
  void VisitFields(FieldVisitor& v) override {
    v.Field("Start", Start);
    v.Field("End", End);
  }
};

// The callback given to SetPlacementResolver. It poses target and returns true, or leaves target
// alone, fills error and returns false; the loader puts the file and the JSON path in front of
// that text.
bool PlaceOnFixtureSpline(GameObject& target, GameObject& splineObject, const nlohmann::json& placement, std::string& error) {
  auto* spline = splineObject.GetComponent<FixtureSpline>();
  if (!spline) {
    error = "expected an object with a FixtureSpline, got \"" + splineObject.Name() + "\"";
    return false;
  }
  // In nlohmann::json, at throws when the key is missing, while value falls back to the given
  // default. So percent has to be present by the time this runs, and angle and offset may be left
  // out and count as 0.
  const float p = placement.at("percent").get<float>();
  const float angle = placement.value("angle", 0.0f);
  const float offset = placement.value("offset", 0.0f);
  const Quat around = Euler(0.0f, 0.0f, angle);
  // Start and End are in the spline object's own space, so its pose counts. With the object at z 1
  // and a line from z 0 to z 10, p = 0.5 gives 1 + 5 = 6.
  Vec3 onLine = splineObject.GetTransform().TransformPoint(glm::mix(spline->Start, spline->End, p));
  // The offset is turned by the angle before it is added: offset 2 at angle 90 turns (0, -2, 0)
  // into (2, 0, 0). The rotation comes from the angle alone; the spline object's own rotation is
  // not part of it.
  target.GetTransform().SetPositionAndRotation(onLine + around * Vec3(0.0f, -offset, 0.0f), around);
  return true;
}

class SceneFileTest : public ::testing::Test {
 protected:
  // These tables are static, so filling them once for the suite is enough. Expected values depend
  // on them: "Tube" has to be layer 8, "Gate" a known tag and "Red" a FixtureMaterial, while
  // "Blue", "Gatee" and "Walls" must stay unknown.
  static void SetUpTestSuite() {
    RegisterEngineComponents();
    ComponentRegistry::Register<FixtureTarget>();
    ComponentRegistry::Register<FixtureAllFields>();
    ComponentRegistry::Register<CreationProbe>();
    ComponentRegistry::Register<FixtureSpline>();
    TagList::Add({"Gate", "Level"});
    LayerNames::Set(8, "Tube");
    Assets::Add(std::make_shared<FixtureMaterial>("Red"));
  }
  // The journal and the resolver outlast a test, so a leftover entry or callback would change the
  // next one. A test that wants splines placed has to install its own resolver after this.
  void SetUp() override {
    Log::SetEchoToConsole(false);
    CreationProbe::Journal().clear();
    SceneFile::SetPlacementResolver(nullptr);
  }
  // gtest runs this even when an ASSERT has ended the test body early, so the console echo comes
  // back for whatever runs next.
  void TearDown() override {
    Log::SetEchoToConsole(true);
    SceneFile::SetPlacementResolver(nullptr);
  }

  /// Loads `text` as a scene named "Test" of `world` and returns the file's result.
  static SceneFileResult LoadScene(World& world, const std::string& text, const std::string& fileName = "scene.json") {
    SceneFileResult result;
    // The lambda runs inside LoadSceneNow and passes the result out through the captured local;
    // its return value tells the World whether the load worked. It refers to locals and parameters
    // of this call, so "Test" is to be loaded only from here: a second load goes through LoadScene
    // again, which registers a new lambda.
    world.RegisterScene("Test", [&](World& w, const std::string&) {
      result = SceneFile::LoadText(w, fileName, text);
      return result.Loaded;
    });
    world.LoadSceneNow("Test");
    return result;
  }
};

// Keeps the order, so comparing two lists checks the order of the reports as well as their text.
std::vector<std::string> Lines(const std::vector<ContentError>& errors) {
  std::vector<std::string> lines;
  for (const ContentError& e : errors) lines.push_back(e.ToString());
  return lines;
}

std::string Joined(const std::vector<ContentError>& errors) {
  std::string out;
  for (const std::string& l : Lines(errors)) out += l + "\n";
  return out;
}

// q and -q are the same rotation, so the sign of the dot product is dropped. Both must be unit
// quaternions: the dot of equal ones is then 1 or -1, and 1e-5 leaves room for float rounding.
bool SameRotation(Quat a, Quat b) { return std::abs(glm::dot(a, b)) > 1.0f - 1e-5f; }

// The path is relative to parent and uses slashes, as in "Board/Deck". A missing part gives null,
// so a caller that dereferences the result at once relies on the load having built that part.
GameObject* Child(GameObject& parent, const std::string& path) {
  Transform* t = parent.GetTransform().Find(path);
  return t ? &t->GetGameObject() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Objects, pose and every kind of field

TEST_F(SceneFileTest, LoadsHierarchyPoseTagsLayersAndEveryFieldKind) {
  World world;
  // The text uses different spellings for the same kind of value: scale as one number and as
  // three, layers by name and by number, colours as hex and as lists.
  const SceneFileResult r = LoadScene(world, R"({
    "name": "Test",
    "objects": [
      {"name": "Rig", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
       "children": [
         {"name": "Cam", "tag": "MainCamera", "layer": "Tube", "active": false, "scale": [1, 2, 3],
          "components": [{"type": "Camera", "FieldOfView": 50, "Orthographic": true, "Background": "#FF800080"}]},
         {"name": "Mark", "layer": 3, "components": [{"type": "FixtureTarget", "Id": 7}]}
       ]},
      // Comments are allowed.
      {"name": "Holder", "tag": "Gate",
       "components": [{"type": "FixtureAllFields", "enabled": false,
         "Flag": true, "Count": -3, "Speed": 2.5, "Label": "x2", "Size2": [1, 2], "Offset": [1, 2, 3],
         "Weights": [1, 2, 3, 4], "Turn": [0, 90, 0], "Tint": [0, 0.5, 1],
         "Fade": {"colors": [[0, "#FF0000"], [1, [0, 0, 1]]], "alphas": [[0, 1], [1, 0.5]]},
         "Mask": ["Default", "Tube", 3], "Mode": "BoardOnly", "Material": "Red",
         "Sizes": [1, 1.5, 2], "Grid": [[1, 2], [], [3]],
         "First": {"At": 0.5, "Count": 2}, "Steps": [{"At": 0.25}, {"Count": 4}]}]}
    ]})");
  ASSERT_TRUE(r.Loaded);
  EXPECT_TRUE(r.Errors.empty()) << Joined(r.Errors);
  ASSERT_EQ(r.Roots.size(), 2u);

  GameObject& rig = *r.Roots[0];
  EXPECT_EQ(rig.Name(), "Rig");
  // A tag and a layer left out of the text give "Untagged" and 0.
  EXPECT_EQ(rig.Tag(), "Untagged");
  EXPECT_EQ(rig.Layer(), 0);
  EXPECT_EQ(rig.GetTransform().LocalPosition(), Vec3(1, 2, 3));
  EXPECT_TRUE(SameRotation(rig.GetTransform().LocalRotation(), Euler(0, 90, 0)));
  EXPECT_EQ(rig.GetTransform().LocalScale(), Vec3(2));
  ASSERT_EQ(rig.GetTransform().ChildCount(), 2);

  GameObject& cam = rig.GetTransform().GetChild(0).GetGameObject();
  EXPECT_EQ(cam.Name(), "Cam");
  EXPECT_EQ(cam.Tag(), "MainCamera");
  EXPECT_EQ(cam.Layer(), 8);
  EXPECT_FALSE(cam.ActiveSelf());
  EXPECT_EQ(cam.GetTransform().LocalScale(), Vec3(1, 2, 3));
  auto* camera = cam.GetComponent<Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->FieldOfView, 50.0f);
  EXPECT_TRUE(camera->Orthographic);
  EXPECT_EQ(camera->NearClip, 0.3f) << "fields the file leaves out keep their defaults";
  // The hex pairs are red, green, blue and alpha: FF is 255/255 = 1, 80 is 128/255, 00 is 0, and
  // the last 80 is an alpha of 128/255.
  EXPECT_EQ(camera->Background, Color(1.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f));

  GameObject& mark = rig.GetTransform().GetChild(1).GetGameObject();
  EXPECT_EQ(mark.Layer(), 3);
  ASSERT_NE(mark.GetComponent<FixtureTarget>(), nullptr);
  EXPECT_EQ(mark.GetComponent<FixtureTarget>()->Id, 7);

  GameObject& holder = *r.Roots[1];
  EXPECT_EQ(holder.Tag(), "Gate");
  auto* f = holder.GetComponent<FixtureAllFields>();
  ASSERT_NE(f, nullptr);
  // "enabled" is accepted in a component's entry although VisitFields does not name it: it belongs
  // to the component in general and not to its own fields.
  EXPECT_FALSE(f->Enabled());
  EXPECT_TRUE(f->Flag);
  EXPECT_EQ(f->Count, -3);
  EXPECT_EQ(f->Speed, 2.5f);
  EXPECT_EQ(f->Label, "x2");
  EXPECT_EQ(f->Size2, Vec2(1, 2));
  EXPECT_EQ(f->Offset, Vec3(1, 2, 3));
  EXPECT_EQ(f->Weights, Vec4(1, 2, 3, 4));
  // The text gives Euler angles in degrees, as for an object's rotation, while the field holds a
  // quaternion.
  EXPECT_TRUE(SameRotation(f->Turn, Euler(0, 90, 0)));
  // Three numbers leave the alpha at 1.
  EXPECT_EQ(f->Tint, Color(0.0f, 0.5f, 1.0f, 1.0f));
  const Gradient fade{{{0.0f, Color(1, 0, 0)}, {1.0f, Color(0, 0, 1)}}, {{0.0f, 1.0f}, {1.0f, 0.5f}}};
  EXPECT_EQ(f->Fade, fade);
  // "Default" is layer 0, "Tube" is layer 8 and the 3 is taken as it is, so the mask is 1 + 256 +
  // 8 = 265.
  EXPECT_EQ(f->Mask, LayerMask((1u << 0) | (1u << 8) | (1u << 3)));
  EXPECT_EQ(f->Mode, RideMode::BoardOnly);
  // Compared by address: the name has to lead to the very asset that the suite added, not to an
  // equal one.
  EXPECT_EQ(f->Material.Get(), Assets::Find<FixtureMaterial>("Red"));
  EXPECT_EQ(f->Sizes, (std::vector<float>{1.0f, 1.5f, 2.0f}));
  EXPECT_EQ(f->Grid, (std::vector<std::vector<int>>{{1, 2}, {}, {3}}));
  EXPECT_EQ(f->First.At, 0.5f);
  EXPECT_EQ(f->First.Count, 2);
  ASSERT_EQ(f->Steps.size(), 2u);
  EXPECT_EQ(f->Steps[0].At, 0.25f);
  // Each element starts from FixtureStep's own defaults, so a member missing from a record stays
  // 0.
  EXPECT_EQ(f->Steps[0].Count, 0);
  EXPECT_EQ(f->Steps[1].Count, 4);
}

// ---------------------------------------------------------------------------------------------
// References

TEST_F(SceneFileTest, ReferencesResolveByPathAndPointIntoInstantiatedCopies) {
  World world;
  // Rider names Follower, which the text defines after it, so paths can be resolved only once the
  // whole tree exists. One path syntax serves all three handle types: the type of the field
  // decides whether it gets the object, its Transform or a component on it.
  const SceneFileResult r = LoadScene(world, R"({"objects": [
      {"name": "Rider",
       "components": [{"type": "FixtureAllFields",
         "Object": "Rider/Board", "Follower": "Follower", "Target": "Rider/Board/Deck",
         "Prefabs": ["Follower", null, "Rider"],
         "First": {"Target": "Rider/Board/Deck"}, "Steps": [{"Target": "Follower"}, {"Target": "Rider"}]}],
       "children": [{"name": "Board", "children": [{"name": "Deck", "components": [{"type": "FixtureTarget"}]}]}]},
      {"name": "Follower", "children": [{"name": "Rotator"}]}
    ]})");
  ASSERT_TRUE(r.Loaded);
  ASSERT_TRUE(r.Errors.empty()) << Joined(r.Errors);
  GameObject& rider = *r.Roots[0];
  GameObject& follower = *r.Roots[1];
  GameObject& board = *Child(rider, "Board");
  GameObject& deck = *Child(rider, "Board/Deck");

  auto* f = rider.GetComponent<FixtureAllFields>();
  EXPECT_EQ(f->Object.Get(), &board);
  EXPECT_EQ(f->Follower.Get(), &follower.GetTransform()) << "a reference may name an object later in the file";
  EXPECT_EQ(f->Target.Get(), deck.GetComponent<FixtureTarget>());
  ASSERT_EQ(f->Prefabs.size(), 3u);
  EXPECT_EQ(f->Prefabs[0].Get(), &follower);
  // A null in the list keeps its slot as an empty handle, so the entries after it do not move up.
  EXPECT_FALSE(f->Prefabs[1]);
  EXPECT_EQ(f->Prefabs[2].Get(), &rider);
  EXPECT_EQ(f->First.Target.Get(), &deck);
  EXPECT_EQ(f->Steps[0].Target.Get(), &follower);
  EXPECT_EQ(f->Steps[1].Target.Get(), &rider);

  // A copy's references point into the copy where they pointed into the original's tree.
  GameObject& copy = world.Instantiate(rider);
  auto* c = copy.GetComponent<FixtureAllFields>();
  GameObject& copyDeck = *Child(copy, "Board/Deck");
  EXPECT_EQ(c->Object.Get(), Child(copy, "Board"));
  EXPECT_EQ(c->Target.Get(), copyDeck.GetComponent<FixtureTarget>());
  EXPECT_EQ(c->First.Target.Get(), &copyDeck);
  // The root counts as part of its own tree, so "Rider" turns into the copy, just as the parts
  // below it do.
  EXPECT_EQ(c->Prefabs[2].Get(), &copy);
  EXPECT_EQ(c->Steps[1].Target.Get(), &copy);
  EXPECT_EQ(c->Follower.Get(), &follower.GetTransform()) << "outside the copied tree: same target";
  EXPECT_EQ(c->Steps[0].Target.Get(), &follower);
}

TEST_F(SceneFileTest, CreationRunsOnceEveryReferenceIsSetInHierarchyOrder) {
  // The probes refer to objects before, after and above them. Off is inactive and "Missing" is no
  // template: the first must be absent from the journal, and the second must not keep B from being
  // created.
  const char* text = R"({"objects": [
      {"name": "A", "components": [{"type": "CreationProbe", "Other": "B/B1"}],
       "children": [
         {"name": "A1", "components": [{"type": "CreationProbe", "Other": "A"}]},
         {"name": "Off", "active": false, "components": [{"type": "CreationProbe", "Other": "A"}]},
         {"name": "A2", "components": [{"type": "CreationProbe", "Other": "B"}]}]},
      {"instance": "Missing"},
      {"name": "B", "components": [{"type": "CreationProbe", "Other": "A/A2"}],
       "children": [{"name": "B1", "components": [{"type": "CreationProbe"}]}]}
    ]})";
  {
    World direct;  // loaded outside a scene load: the file holds creation back itself
    SceneFile::LoadText(direct, "scene.json", text);
    // A parent comes before its children, and siblings follow the text: A, A1, A2, then B and B1.
    // Off is left out because it is inactive, and B1 has no suffix because its Other is empty.
    EXPECT_EQ(CreationProbe::Journal(), (std::vector<std::string>{"A+B1", "A1+A", "A2+B", "B+A2", "B1"}));
    CreationProbe::Journal().clear();
  }
  World world;
  const SceneFileResult r = LoadScene(world, text);
  ASSERT_TRUE(r.Loaded);
  // The index counts entries in the text, so the instance that failed keeps its number 1.
  EXPECT_EQ(Lines(r.Errors), std::vector<std::string>{"scene.json: objects[1].instance: expected a known template, got \"Missing\""});
  EXPECT_EQ(CreationProbe::Journal(), (std::vector<std::string>{"A+B1", "A1+A", "A2+B", "B+A2", "B1"}));
  GameObject* off = Child(*r.Roots[0], "Off");
  ASSERT_NE(off, nullptr);
  // Creation was only put off. Off still holds the reference that was set at load, so its entry
  // carries the suffix.
  off->SetActive(true);
  EXPECT_EQ(CreationProbe::Journal().back(), "Off+A") << "an inactive object is created when switched on";
}

// ---------------------------------------------------------------------------------------------
// Templates

// Sources in an order where each template uses ones defined after it.
const std::vector<TemplateLibrary::Source> kGateSet = {
    {"templates/Level.json", R"({"template": "Level", "root": {"tag": "Level", "children": [
        {"instance": "Gate", "name": "G1", "position": [0, 0, 10]},
        {"instance": "DoubleGate", "name": "G2"}],
      "components": [{"type": "FixtureAllFields", "Prefabs": [{"template": "Rider"}, {"template": "Gate"}, "G2/Label"]}]}})"},
    {"templates/DoubleGate.json", R"({"template": "DoubleGate", "root": {"instance": "Gate",
        "FixtureAllFields": {"Count": 2}, "overrides": {"Label": {"FixtureTarget": {"Id": 22}}}}})"},
    {"templates/Gate.json", R"({"template": "Gate", "root": {"tag": "Gate", "layer": "Tube", "position": [0, 1, 0],
        "components": [{"type": "FixtureAllFields", "Count": 1, "Target": "Label", "Object": ".", "Prefabs": [{"template": "Gate"}]},
                       {"type": "FixtureTarget", "Id": 1}, {"type": "FixtureTarget", "Id": 2}],
        "children": [{"name": "Label", "components": [{"type": "FixtureTarget", "Id": 10}]},
                     {"name": "Glow", "active": false, "children": [{"name": "Spark"}]}]}})"},
    {"templates/Rider.json", R"({"template": "Rider", "root": {"name": "Skater"}})"},
};

TEST_F(SceneFileTest, TemplatesUseEachOtherInAnyOrderAndStayInert) {
  World world;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  // Level comes first in kGateSet and needs DoubleGate, which in turn needs Gate. Building each
  // source as it is read would already fail on the first one.
  const std::vector<ContentError> errors = lib.LoadSources(kGateSet);
  ASSERT_TRUE(errors.empty()) << Joined(errors);
  // The names come back in alphabetical order, not in the order of the sources.
  EXPECT_EQ(lib.Names(), (std::vector<std::string>{"DoubleGate", "Gate", "Level", "Rider"}));
  GameObject* gate = lib.Find("Gate");
  GameObject* level = lib.Find("Level");
  ASSERT_TRUE(gate && level && lib.Find("Rider"));
  EXPECT_EQ(lib.Find("Nope"), nullptr);
  EXPECT_TRUE(gate->IsTemplate());
  EXPECT_EQ(gate->Name(), "Gate") << "a root is named after its template";
  EXPECT_EQ(lib.Find("Rider")->Name(), "Skater") << "unless the file names it";

  // A template that refers to itself points at its own root.
  auto* gateFields = gate->GetComponent<FixtureAllFields>();
  EXPECT_EQ(gateFields->Prefabs[0].Get(), gate);
  // "." is the path of a template's own root, so here it reaches the same object as the reference
  // by template name.
  EXPECT_EQ(gateFields->Object.Get(), gate);

  // The level holds copies, whose references point into each copy, and template references.
  GameObject& g1 = *Child(*level, "G1");
  GameObject& g2 = *Child(*level, "G2");
  EXPECT_TRUE(g1.IsTemplate());
  EXPECT_EQ(g1.GetTransform().LocalPosition(), Vec3(0, 0, 10));
  // DoubleGate gives no position, so Gate's [0, 1, 0] comes through two levels of instancing. G1
  // sets a position, and that replaces the template's as a whole: y is 0 there, not 1.
  EXPECT_EQ(g2.GetTransform().LocalPosition(), Vec3(0, 1, 0)) << "the template's own pose unless the instance sets one";
  EXPECT_EQ(g1.GetComponent<FixtureAllFields>()->Target.Get(), Child(g1, "Label")->GetComponent<FixtureTarget>());
  EXPECT_EQ(g1.GetComponent<FixtureAllFields>()->Object.Get(), &g1);
  EXPECT_EQ(g1.GetComponent<FixtureAllFields>()->Prefabs[0].Get(), &g1) << "its own template's root is inside the copy, as with Instantiate";
  EXPECT_EQ(g2.GetComponent<FixtureAllFields>()->Count, 2) << "a variant's changes reach its copies";
  // Gate's Label has Id 10. The override in DoubleGate makes it 22, and Level then copies the
  // changed part.
  EXPECT_EQ(Child(g2, "Label")->GetComponent<FixtureTarget>()->Id, 22);
  auto* levelFields = level->GetComponent<FixtureAllFields>();
  EXPECT_EQ(levelFields->Prefabs[0].Get(), lib.Find("Rider"));
  EXPECT_EQ(levelFields->Prefabs[1].Get(), gate);
  // A path in a template starts below its root, so it does not begin with "Level". It can go on
  // into an instance, here to the Label that came with G2.
  EXPECT_EQ(levelFields->Prefabs[2].Get(), Child(g2, "Label"));
  EXPECT_EQ(gate->GetComponent<FixtureAllFields>()->Count, 1) << "the template itself is untouched";
  EXPECT_EQ(Child(*gate, "Label")->GetComponent<FixtureTarget>()->Id, 10);
}

TEST_F(SceneFileTest, BigTemplatesAreBuiltWhenFirstUsed) {
  World world;
  LogCapture log;
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  lib.BuildOnUseBytes = 400;  // the creature and the needed target below, not the spawner
  // JSON allows trailing spaces, so they take a file past the limit of 400 bytes without changing
  // what it says. The spawner has no padding and stays below the limit.
  const std::string padding(400, ' ');
  const std::vector<ContentError> errors = lib.LoadSources({
      {"templates/Creature.json", R"({"template": "Creature", "root": {"components": [{"type": "FixtureAllFields", "Count": "many"}],
         "children": [{"name": "Voxel"}]}})" + padding},
      {"templates/Needed.json", R"({"template": "Needed", "root": {"components": [{"type": "FixtureTarget", "Id": 7}]}})" + padding},
      {"templates/Spawner.json", R"({"template": "Spawner", "root": {"components": [{"type": "FixtureAllFields",
         "Prefabs": [{"template": "Creature"}], "Target": {"template": "Needed"}}]}})"},
  });
  // Creature has a bad Count, yet the list is empty: the fields of a file whose building is put
  // off are not checked at this point.
  ASSERT_TRUE(errors.empty()) << Joined(errors);

  // A big file that is broken, or not shaped as a template, is still reported at load.
  const std::vector<ContentError> broken = lib.LoadSources({
      {"templates/Torn.json", R"({"template": "Torn", "root": {"children": [})" + padding},
      {"templates/Odd.json", R"({"template": "Odd", "root": {}, "extra": 1})" + padding},
  });
  // Torn closes its array with a brace. To report that here, the library has to parse a big file
  // at load even though it builds the objects later.
  EXPECT_NE(Joined(broken).find("templates/Torn.json: line 1, column"), std::string::npos) << Joined(broken);
  EXPECT_NE(Joined(broken).find("templates/Odd.json: extra: unknown member"), std::string::npos) << Joined(broken);
  EXPECT_EQ(lib.Find("Torn"), nullptr);

  // A second LoadSources adds to the library: the templates of the first call are still found,
  // although the second call had errors.
  GameObject* creature = lib.Find("Creature");
  GameObject* spawner = lib.Find("Spawner");
  ASSERT_TRUE(creature && spawner);

  // Named by a field that takes any object: it waits, empty, and its problems are not known yet.
  EXPECT_EQ(spawner->GetComponent<FixtureAllFields>()->Prefabs[0].Get(), creature);
  // The handle points to the root, which exists before its content does. Building later fills that
  // same object, so the pointers held by the spawner and by this test stay good.
  EXPECT_TRUE(creature->Components().empty());
  EXPECT_EQ(creature->GetTransform().ChildCount(), 0);
  EXPECT_TRUE(log.Lines().empty());
  // A field that needs a component of the root builds it at once.
  ASSERT_NE(spawner->GetComponent<FixtureAllFields>()->Target.Get(), nullptr);
  // Target is a handle to a component, and there was none to point to until Needed had been built.
  // The 7 shows that its fields were read as well.
  EXPECT_EQ(spawner->GetComponent<FixtureAllFields>()->Target->Id, 7);

  // The first copy builds it, logging its problems once; the copy is whole.
  GameObject& copy = world.Instantiate(*creature);
  // LoadSources has long returned its list, so a problem found now goes to the log instead, with
  // the same file and JSON path that a ContentError would show.
  EXPECT_TRUE(log.Contains("templates/Creature.json: root.components[0].Count: expected an integer, got \"many\"", LogLevel::Error));
  ASSERT_NE(copy.GetComponent<FixtureAllFields>(), nullptr);
  ASSERT_NE(Child(copy, "Voxel"), nullptr);
  EXPECT_EQ(creature->GetTransform().ChildCount(), 1);
  // Emptied so that the last check sees only what the second copy logs.
  log.Clear();
  GameObject& second = world.Instantiate(*creature);
  EXPECT_NE(Child(second, "Voxel"), nullptr);
  EXPECT_TRUE(log.Lines().empty()) << "built once";
}

TEST_F(SceneFileTest, SceneInstancesTakeOverridesAndEachPointsIntoItsOwnCopy) {
  World world;
  // Loaded into the same World before the scene, since the scene's instance entries look their
  // templates up there.
  ASSERT_TRUE(world.Service<TemplateLibrary>().LoadSources(kGateSet).empty());
  // The first instance takes the template as it is; the second changes pose, tag, layer, component
  // fields, children and parts below the root. Keys in "overrides" are paths by the template's
  // names, while references such as "Second/Glow/Spark" start from the roots of this scene.
  const SceneFileResult r = LoadScene(world, R"({"objects": [
      {"instance": "Gate"},
      {"instance": "Gate", "name": "Second", "position": [5, 0, 0], "rotation": [0, 0, 90], "scale": 3,
       "tag": "Finish", "layer": 2, "active": true,
       "FixtureAllFields": {"Count": 5, "Object": "Keep"}, "FixtureTarget[1]": {"Id": 9, "enabled": false},
       "components": [{"type": "CreationProbe", "Other": "Second/Glow/Spark"}],
       "children": [{"name": "Extra"}],
       "overrides": {"Label": {"name": "Tag", "FixtureTarget": {"Id": 11}},
                     "Glow/Spark": {"components": [{"type": "CreationProbe", "Other": "Second"}]},
                     "Glow": {"active": true, "layer": "Tube", "position": [0, 2, 0]}}},
      {"name": "Keep"}
    ]})");
  ASSERT_TRUE(r.Loaded);
  ASSERT_TRUE(r.Errors.empty()) << Joined(r.Errors);
  ASSERT_EQ(r.Roots.size(), 3u);
  GameObject& first = *r.Roots[0];
  GameObject& second = *r.Roots[1];
  EXPECT_FALSE(first.IsTemplate());
  EXPECT_EQ(first.Name(), "Gate");
  EXPECT_EQ(first.Tag(), "Gate");
  EXPECT_EQ(first.Layer(), 8);
  EXPECT_EQ(first.GetTransform().LocalPosition(), Vec3(0, 1, 0));
  EXPECT_FALSE(Child(first, "Glow")->ActiveSelf());

  EXPECT_EQ(second.Name(), "Second");
  EXPECT_EQ(second.Tag(), "Finish");
  EXPECT_EQ(second.Layer(), 2);
  EXPECT_EQ(second.GetTransform().LocalPosition(), Vec3(5, 0, 0));
  EXPECT_TRUE(SameRotation(second.GetTransform().LocalRotation(), Euler(0, 0, 90)));
  EXPECT_EQ(second.GetTransform().LocalScale(), Vec3(3));
  auto* fields = second.GetComponent<FixtureAllFields>();
  EXPECT_EQ(fields->Count, 5);
  // In Gate this field is "." and leads to the copy's own root. The new value is a path in the
  // scene, so it may leave the copy and name an object that comes later in the text.
  EXPECT_EQ(fields->Object.Get(), r.Roots[2]);
  // "FixtureTarget[1]" counts from 0 among the components of that type, so it changes the second
  // one, from Id 2 to 9. The first keeps Id 1 and stays enabled.
  std::vector<FixtureTarget*> targets = second.GetComponents<FixtureTarget>();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0]->Id, 1);
  EXPECT_EQ(targets[1]->Id, 9);
  EXPECT_FALSE(targets[1]->Enabled());
  // The override finds the part as "Label" and renames it, so the finished scene knows it only as
  // "Tag".
  GameObject* label = Child(second, "Tag");
  ASSERT_NE(label, nullptr) << "renamed by its override";
  EXPECT_EQ(label->GetComponent<FixtureTarget>()->Id, 11);
  // The handle holds the component and not its path, so the rename does not break it.
  EXPECT_EQ(fields->Target.Get(), label->GetComponent<FixtureTarget>()) << "each copy points into itself";
  EXPECT_EQ(first.GetComponent<FixtureAllFields>()->Target.Get(), Child(first, "Label")->GetComponent<FixtureTarget>());
  GameObject* glow = Child(second, "Glow");
  // This switch decides whether Spark is created: with the template's false, the part below Glow
  // would stay inactive and its entry would be missing from the journal.
  EXPECT_TRUE(glow->ActiveSelf());
  EXPECT_EQ(glow->Layer(), 8);
  EXPECT_EQ(glow->GetTransform().LocalPosition(), Vec3(0, 2, 0));
  EXPECT_NE(Child(second, "Extra"), nullptr);

  // The switched-on part was created with the rest, after its references were set.
  EXPECT_EQ(CreationProbe::Journal(), (std::vector<std::string>{"Second+Spark", "Spark+Second"}));
  // Overrides change the copy alone, so the template's second FixtureTarget keeps its 2.
  EXPECT_EQ(world.Service<TemplateLibrary>().Find("Gate")->GetComponents<FixtureTarget>()[1]->Id, 2);
}

TEST_F(SceneFileTest, SplinePlacementRunsAfterEveryObjectExists) {
  World world;
  // Set before LoadSources, because a placement inside a template is worked out while the template
  // is built.
  SceneFile::SetPlacementResolver(PlaceOnFixtureSpline);
  TemplateLibrary& lib = world.Service<TemplateLibrary>();
  const std::vector<ContentError> templateErrors = lib.LoadSources({{"levels/Track.json", R"({"template": "Track", "root": {
      "children": [{"name": "Piece", "onSpline": {"spline": "Line", "percent": 0.5}},
                   {"name": "Line", "position": [0, 0, 1], "components": [{"type": "FixtureSpline", "End": [0, 0, 10]}]}]}})"}});
  ASSERT_TRUE(templateErrors.empty()) << Joined(templateErrors);
  // Piece stands before Line in the text and is still placed. Halfway from z 0 to z 10 is 5, and
  // Line itself stands at z 1, which gives 6.
  EXPECT_EQ(Child(*lib.Find("Track"), "Piece")->GetTransform().Position(), Vec3(0, 0, 6));

  const SceneFileResult r = LoadScene(world, R"({"objects": [
      {"instance": "Track", "name": "T", "position": [10, 0, 0]},
      {"name": "Gate", "onSpline": {"spline": "Spline", "percent": 0.25, "angle": 90, "offset": 2}},
      {"name": "Spline", "components": [{"type": "FixtureSpline", "Start": [0, 0, 0], "End": [0, 0, 100]}]},
      {"name": "Bad", "onSpline": {"spline": "T", "percent": 0.5}}
    ]})");
  // T exists, but its root has no FixtureSpline. The words after the path are the ones
  // PlaceOnFixtureSpline wrote into error.
  EXPECT_EQ(Lines(r.Errors), std::vector<std::string>{"scene.json: objects[3].onSpline: expected an object with a FixtureSpline, got \"T\""});
  // T shifts the whole copy by 10 in x, and the piece keeps its place at z 6 within it.
  EXPECT_EQ(Child(*r.Roots[0], "Piece")->GetTransform().Position(), Vec3(10, 0, 6)) << "copies keep the template's placement";
  const Transform& gate = r.Roots[1]->GetTransform();
  // z is a quarter of 100. Offset 2 turned by 90 degrees goes from -y to +x, which gives x 2 and y
  // 0. Rounding in the rotation calls for EXPECT_NEAR here.
  EXPECT_NEAR(gate.Position().x, 2.0f, 1e-5f);
  EXPECT_NEAR(gate.Position().y, 0.0f, 1e-5f);
  EXPECT_NEAR(gate.Position().z, 25.0f, 1e-5f);
  EXPECT_TRUE(SameRotation(gate.Rotation(), Euler(0, 0, 90)));

  // With no resolver an onSpline cannot be carried out, even when the object it names exists. The
  // position given beside it is a second, separate error and is reported first.
  SceneFile::SetPlacementResolver(nullptr);
  World other;
  const SceneFileResult without = LoadScene(other, R"({"objects": [
      {"name": "Gate", "position": [1, 2, 3], "onSpline": {"spline": "Spline", "percent": 0.25}},
      {"name": "Spline"}]})");
  EXPECT_EQ(Lines(without.Errors),
            (std::vector<std::string>{
                "scene.json: objects[0].position: expected either position or onSpline, got both (onSpline places the object)",
                "scene.json: objects[0].onSpline: expected a spline placement to be installed; the game has none (the object keeps its pose)"}));
}

// ---------------------------------------------------------------------------------------------
// Errors: each names the file, the JSON path and what was expected

struct ErrorCase {
  const char* Kind;
  // Loaded after templates/Empty.json, so a case may use "Empty" or clash with its name. An empty
  // list adds nothing.
  std::vector<TemplateLibrary::Source> Templates;
  const char* Scene;  // null: only the templates are loaded
  // The full list, template errors before scene errors, so an extra line fails the case just as a
  // missing one does.
  std::vector<std::string> Expected;
};

// Lines and columns count from 1: in the first case the third line has 17 characters before the
// closing brace, which puts the brace at column 18. A case may hold several mistakes and expects a
// line for each, as one load reports them together. Fields follow VisitFields and not the text, so
// in the unknown-template case Target comes before Prefabs. In the cycle case A needs B and B
// needs A; the entry in B that leads back to A gets the message, with the whole chain.
const std::vector<ErrorCase> kErrorCases = {
    {"not JSON", {}, "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}",
     {"scene.json: line 3, column 18: expected valid JSON: syntax error while parsing object key - unexpected '}'; expected string literal"}},
    {"empty file", {}, "",
     {"scene.json: line 1, column 1: expected valid JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"}},
    {"top level not an object", {}, "[1, 2]",
     {"scene.json: expected a scene {\"name\": \"...\", \"objects\": [...]}, got [1,2]"}},
    {"objects not an array", {}, R"({"name": "S", "objects": {"name": "A"}})",
     {"scene.json: objects: expected an array of objects, got an object"}},
    {"no objects", {}, R"({"name": "S"})", {"scene.json: objects: expected an array of objects, got nothing"}},
    {"a template file as a scene", {}, R"({"template": "Gate", "root": {}})",
     {"scene.json: expected a scene {\"name\": \"...\", \"objects\": [...]}, got a template file"}},
    {"unknown top-level member", {}, R"({"objects": [], "objcts": []})",
     {"scene.json: objcts: unknown member; expected \"name\" and \"objects\""}},
    {"object not an object", {}, R"({"objects": [3]})", {"scene.json: objects[0]: expected an object, got 3"}},
    {"unknown object member", {}, R"({"objects": [{"name": "A", "Camera": {}}]})",
     {"scene.json: objects[0].Camera: unknown member; expected one of name, tag, layer, active, position, rotation, scale, "
      "onSpline, components, children (components go in \"components\")"}},
    {"unknown component type", {}, R"({"objects": [{"name": "A", "components": [{"type": "Camra"}, {"Id": 1}]}]})",
     {"scene.json: objects[0].components[0].type: expected a known component type, got \"Camra\"",
      "scene.json: objects[0].components[1].type: expected a component type name, got nothing"}},
    {"unknown field name", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureTarget", "ID": 1}]}]})",
     {"scene.json: objects[0].components[0].ID: unknown field of FixtureTarget; expected one of Id"}},
    {"unknown field of a record", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields", "Steps": [{"Time": 1}]}]}]})",
     {"scene.json: objects[0].components[0].Steps[0].Time: unknown field; expected one of At, Count, Target"}},
    {"wrong value types", {}, R"({"objects": [{"name": "A", "position": [1, 2], "components": [{"type": "FixtureAllFields",
        "Speed": "fast", "Count": 2.5, "Flag": 1, "Label": 3, "Offset": [1, "2", 3], "Sizes": [1, true], "Grid": [[1], 2],
        "Tint": [255, 0, 0], "First": 4, "Fade": {"colors": [[2, "#FFF"]]}, "Mask": 1.5}]}]})",
     {"scene.json: objects[0].position: expected [x, y, z], got [1,2]",
      "scene.json: objects[0].components[0].Flag: expected true or false, got 1",
      "scene.json: objects[0].components[0].Count: expected an integer, got 2.5",
      "scene.json: objects[0].components[0].Speed: expected a number, got \"fast\"",
      "scene.json: objects[0].components[0].Label: expected a string, got 3",
      "scene.json: objects[0].components[0].Offset: expected [x, y, z], got [1,\"2\",3]",
      "scene.json: objects[0].components[0].Tint: expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)] in 0..1, got [255,0,0]",
      "scene.json: objects[0].components[0].Fade.colors[0][0]: expected a time in 0..1, got 2",
      "scene.json: objects[0].components[0].Mask: expected a list of layer names or numbers, or a 32-bit mask, got 1.5",
      "scene.json: objects[0].components[0].Sizes[1]: expected a number, got true",
      "scene.json: objects[0].components[0].Grid[1]: expected an array, got 2",
      "scene.json: objects[0].components[0].First: expected an object of fields, got 4"}},
    {"unknown tag", {}, R"({"objects": [{"name": "A", "tag": "Gatee"}]})",
     {"scene.json: objects[0].tag: expected a known tag, got \"Gatee\""}},
    {"unknown layer", {}, R"({"objects": [{"name": "A", "layer": "Tubes"}, {"name": "B", "layer": 32},
        {"name": "C", "components": [{"type": "FixtureAllFields", "Mask": ["Tube", "Walls"]}]}]})",
     {"scene.json: objects[0].layer: expected a layer name or a number 0..31, got \"Tubes\"",
      "scene.json: objects[1].layer: expected a layer name or a number 0..31, got 32",
      "scene.json: objects[2].components[0].Mask[1]: expected a layer name or a number 0..31, got \"Walls\""}},
    {"unknown enum name", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields", "Mode": "Huge"}]}]})",
     {"scene.json: objects[0].components[0].Mode: expected one of Size, Power, BoardOnly, got \"Huge\""}},
    {"reference path not found", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields",
        "Object": "A/Board", "Prefabs": ["B"], "First": {"Target": 5}}]}]})",
     {"scene.json: objects[0].components[0].Object: expected a path to an object of this file, starting with a root object's name, got \"A/Board\"",
      "scene.json: objects[0].components[0].Prefabs[0]: expected a path to an object of this file, starting with a root object's name, got \"B\"",
      "scene.json: objects[0].components[0].First.Target: expected a path \"A/B\", {\"template\": \"Name\"} or null, got 5"}},
    {"ambiguous reference path", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields", "Object": "B"}]},
        {"name": "B"}, {"name": "B"}]})",
     {"scene.json: objects[0].components[0].Object: expected a path to one object, got \"B\" (several objects have it; name them apart)"}},
    {"referenced object lacks the component", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields",
        "Target": "B"}]}, {"name": "B", "components": [{"type": "Camera"}]}]})",
     {"scene.json: objects[0].components[0].Target: expected an object with a FixtureTarget, got \"B\" (it has Camera)"}},
    {"unknown template", {}, R"({"objects": [{"instance": "Gat"}, {"name": "A", "components": [{"type": "FixtureAllFields",
        "Prefabs": [{"template": "Gat"}], "Target": {"template": "Empty"}}]}]})",
     {"scene.json: objects[0].instance: expected a known template, got \"Gat\"",
      "scene.json: objects[1].components[0].Target: expected a template whose root has a FixtureTarget, got \"Empty\" (it has none)",
      "scene.json: objects[1].components[0].Prefabs[0].template: expected a known template, got \"Gat\""}},
    {"unknown asset", {}, R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields", "Material": "Blue"}]}]})",
     {"scene.json: objects[0].components[0].Material: expected the name of a FixtureMaterial, got \"Blue\" (no FixtureMaterial has that name)"}},
    {"bad overrides", {}, R"({"objects": [{"instance": "Empty", "Camera": {"FieldOfView": 1}, "Thing": 1,
        "overrides": {"Nope": {}, ".": {"tag": "Gate"}}}]})",
     {"scene.json: objects[0].overrides.Nope: expected a path to a part of template \"Empty\", got \"Nope\"",
      "scene.json: objects[0].overrides[\".\"]: expected a part below the root (the instance's own members change the root)",
      "scene.json: objects[0].Camera: expected a component of the object (none), got \"Camera\"",
      "scene.json: objects[0].Thing: unknown member; expected one of name, tag, layer, active, position, rotation, scale, "
      "onSpline, components, children, or a component of the object (none)"}},
    {"bad spline placement", {}, R"({"objects": [{"name": "A", "onSpline": {"spline": "A", "precent": 0.5}},
        {"name": "B", "onSpline": {"spline": "Nowhere", "percent": 0.5, "angle": "left"}},
        {"name": "C", "onSpline": {"spline": "Nowhere", "percent": 0.5}}]})",
     {"scene.json: objects[0].onSpline.percent: expected a number in 0..1, got nothing",
      "scene.json: objects[0].onSpline.precent: unknown member; expected spline, percent, angle, offset",
      "scene.json: objects[1].onSpline.angle: expected a number, got \"left\"",
      "scene.json: objects[2].onSpline.spline: expected a path to an object of this file, got \"Nowhere\""}},
    {"template instancing cycle",
     {{"templates/A.json", R"({"template": "A", "root": {"children": [{"instance": "B"}]}})"},
      {"templates/B.json", R"({"template": "B", "root": {"children": [{"name": "Up", "children": [{"instance": "A"}]}]}})"},
      {"templates/C.json", R"({"template": "C", "root": {"instance": "C"}})"}},
     nullptr,
     {"templates/B.json: root.children[0].children[0].instance: expected a template that does not contain itself, got \"A\" "
      "(template cycle: A -> B -> A)",
      "templates/C.json: root.instance: expected a template that does not contain itself, got \"C\" (template cycle: C -> C)"}},
    {"bad template files",
     {{"templates/NoRoot.json", R"({"template": "NoRoot"})"},
      {"templates/Scene.json", R"({"objects": []})"},
      {"templates/Again.json", R"({"template": "Empty", "root": {}})"},
      {"templates/Ref.json", R"({"template": "Ref", "root": {"components": [{"type": "FixtureAllFields", "Object": "Ref"}]}})"}},
     nullptr,
     {"templates/NoRoot.json: root: expected the template's root object, got nothing",
      "templates/Scene.json: expected a template file {\"template\": \"Name\", \"root\": {...}}, got a scene file",
      "templates/Again.json: template: expected a new template name, got \"Empty\" (already defined in templates/Empty.json)",
      "templates/Ref.json: root.components[0].Object: expected a path to an object of this file, below the template's root "
      "(\".\" is the root), got \"Ref\""}},
};

TEST_F(SceneFileTest, EachErrorNamesFileJsonPathAndExpectation) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.Kind);
    // A new World for each case keeps the templates of one case out of the library of the next.
    World world;
    TemplateLibrary& lib = world.Service<TemplateLibrary>();
    ASSERT_TRUE(lib.LoadSources({{"templates/Empty.json", R"({"template": "Empty", "root": {}})"}}).empty());
    std::vector<ContentError> errors = lib.LoadSources(c.Templates);
    if (c.Scene) {
      const SceneFileResult r = LoadScene(world, c.Scene);
      errors.insert(errors.end(), r.Errors.begin(), r.Errors.end());
      // Ties the two results together: an unknown tag is reported and the scene still loads, while
      // a syntax error is fatal and stops it.
      EXPECT_EQ(r.Loaded, !HasFatal(r.Errors)) << "only fatal errors stop a load";
    }
    EXPECT_EQ(Lines(errors), c.Expected);
  }
}

TEST_F(SceneFileTest, LoadingGoesOnPastErrorsWithSafeDefaults) {
  World world;
  const SceneFileResult r = LoadScene(world, R"({"objects": [
      {"name": "A", "tag": "Nope", "layer": "Nope", "components": [
        {"type": "Nope"},
        {"type": "FixtureAllFields", "Speed": "fast", "Count": 4, "Target": "Missing", "Object": "B"}]},
      {"name": "B"}]})");
  ASSERT_TRUE(r.Loaded);
  // The tag, the layer, the component type "Nope", Speed and Target make five. Count and Object
  // are good and must come through next to them.
  EXPECT_EQ(r.Errors.size(), 5u) << Joined(r.Errors);
  ASSERT_EQ(r.Roots.size(), 2u);
  GameObject& a = *r.Roots[0];
  EXPECT_EQ(a.Tag(), "Untagged");
  EXPECT_EQ(a.Layer(), 0);
  ASSERT_EQ(a.Components().size(), 1u) << "the unknown component is left out";
  auto* f = a.GetComponent<FixtureAllFields>();
  EXPECT_EQ(f->Speed, 1.0f);
  EXPECT_EQ(f->Count, 4);
  // A path that leads nowhere leaves the handle empty, so code that tests the handle sees the same
  // as for a reference that was never set.
  EXPECT_FALSE(f->Target);
  EXPECT_EQ(f->Object.Get(), r.Roots[1]);
}

TEST_F(SceneFileTest, AbsurdlyDeepFilesAreRefusedWithoutCrashing) {
  // Far beyond any sensible file, so that code which recursed once for each level would risk
  // running out of stack.
  constexpr int kDepth = 20000;
  // Object gets an array of 20000 nested brackets, and the second root is a chain of 20000
  // objects. All brackets are closed, so the text is valid JSON and the load gets as far as the
  // loader's own checks.
  std::string deep = R"({"objects": [{"name": "A", "components": [{"type": "FixtureAllFields", "Object": )";
  deep += std::string(kDepth, '[') + std::string(kDepth, ']') + "}]},";
  for (int i = 0; i < kDepth; ++i) deep += R"({"name": "N", "children": [)";
  for (int i = 0; i < kDepth; ++i) deep += "]}";
  deep += "]}";
  World world;
  const SceneFileResult r = LoadScene(world, deep);
  ASSERT_TRUE(r.Loaded);
  ASSERT_EQ(r.Errors.size(), 2u);
  // The depth error comes first although A stands before the chain in the text, because references
  // are resolved after the tree has been made. Message is compared without its path, which would
  // spell out the levels down to the limit.
  EXPECT_EQ(r.Errors[0].Message, "expected children nested at most 200 deep");
  // The value is described by its size: the outermost array has one element, the next array.
  // Printing it whole would put 20000 levels into the message.
  EXPECT_EQ(r.Errors[1].Message, "expected a path \"A/B\", {\"template\": \"Name\"} or null, got an array of 1 element");
}

// ---------------------------------------------------------------------------------------------
// Scenes from content files

TEST_F(SceneFileTest, BrokenSceneFilesAreLoggedAndLeaveTheWorldUsable) {
  World world;
  LogCapture log;
  // Installing the source also loads the templates under the content folder, so the flawed level
  // is logged now and not when a scene first asks for it.
  SceneFile::InstallSceneSource(world, kFixtureContent);
  EXPECT_TRUE(log.Contains("content/levels/BadLevel.json: root.components[0].Count: expected an integer, got \"many\"", LogLevel::Error));
  log.Clear();

  EXPECT_FALSE(world.LoadSceneNow("Broken"));
  EXPECT_TRUE(log.Contains("content/scenes/Broken.json: line 4, column 3: expected valid JSON: syntax error while parsing array - "
                           "unexpected '}'; expected ']'",
                           LogLevel::Error));
  // No scene was active before, and a load that fails does not leave a half-built one in place.
  EXPECT_EQ(world.ActiveScene(), nullptr);
  EXPECT_FALSE(world.LoadSceneNow("Nope"));
  EXPECT_TRUE(log.Contains("content/scenes/Nope.json: no such file", LogLevel::Error));
  // A file is there under that path, so what gets refused is the name and not a missing file.
  EXPECT_FALSE(world.LoadSceneNow("../levels/BadLevel"));
  EXPECT_TRUE(log.Contains("Scene \"../levels/BadLevel\" cannot be loaded: a scene name names a file inside content/scenes",
                           LogLevel::Error));

  // A flawed scene still loads; each problem is one error line.
  log.Clear();
  ASSERT_TRUE(world.LoadSceneNow("Flawed"));
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_TRUE(log.Contains("content/scenes/Flawed.json: objects[0].tag: expected a known tag, got \"Hero\"", LogLevel::Error));
  EXPECT_TRUE(log.Contains("content/scenes/Flawed.json: objects[1].components[0].FieldOfView: expected a number, got \"wide\"",
                           LogLevel::Error));
  // The object is there in spite of the two errors, which cost only the values they name.
  ASSERT_NE(world.Find("Player"), nullptr);

  // The World goes on: a good scene replaces it, with its template copy, and frames run.
  log.Clear();
  ASSERT_TRUE(world.LoadSceneNow("Good"));
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
  EXPECT_EQ(world.Find("Player"), nullptr);
  GameObject* marker = world.Find("Marker");
  ASSERT_NE(marker, nullptr);
  // A single entry shows two things: none of the loads above created a probe, and Marker's
  // reference was set before its OnCreate ran.
  EXPECT_EQ(CreationProbe::Journal(), std::vector<std::string>{"Marker+Camera"});
  ASSERT_NE(Camera::Main(), nullptr);
  world.Frame(0.02f);
  // Loads, failed or not, leave the count alone, so the one Frame call makes it 1.
  EXPECT_EQ(world.GetClock().FrameCount, 1);
}

TEST_F(SceneFileTest, CheckFileListsEveryProblemWithoutRunningAnything) {
  LogCapture log;
  // The second argument is the content root. Display names are made relative to it, which is why
  // the lines start with "content/" and not with the path of the test folder.
  const std::vector<ContentError> level = SceneFile::CheckFile(kFixtureContent / "levels" / "BadLevel.json", kFixtureContent);
  EXPECT_EQ(Lines(level), (std::vector<std::string>{
                              "content/levels/BadLevel.json: root.components[0].Count: expected an integer, got \"many\"",
                              "content/levels/BadLevel.json: root.children[0].instance: expected a known template, got \"Gone\""}));
  const std::vector<ContentError> scene = SceneFile::CheckFile(kFixtureContent / "scenes" / "Flawed.json", kFixtureContent);
  EXPECT_EQ(scene.size(), 2u) << Joined(scene);
  EXPECT_TRUE(SceneFile::CheckFile(kFixtureContent / "scenes" / "Good.json", kFixtureContent).empty());
  const std::vector<ContentError> broken = SceneFile::CheckFile(kFixtureContent / "scenes" / "Broken.json", kFixtureContent);
  // A syntax error ends the work on that file, so it stands alone and is marked Fatal. Path then
  // holds a place in the text, as there is no JSON path to give.
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_TRUE(broken[0].Fatal);
  EXPECT_EQ(broken[0].Path, "line 4, column 3");

  // BadLevel gives 2, Broken 1 and Flawed 2, while Good adds none: 5 in all.
  std::vector<std::string> all = Lines(SceneFile::CheckContent(kFixtureContent));
  EXPECT_EQ(all.size(), 2u + 1u + 2u) << "the level, Broken and Flawed";
  EXPECT_TRUE(CreationProbe::Journal().empty()) << "checking runs no component";
  EXPECT_TRUE(log.Lines().empty()) << "checking reports, it does not log";
}

// ---------------------------------------------------------------------------------------------
// Registry and content paths

TEST_F(SceneFileTest, RegistryMakesComponentsByTypeName) {
  // The suite registers only its own four fixture types by hand, so Camera has to come from
  // RegisterEngineComponents.
  std::unique_ptr<Component> camera = ComponentRegistry::Create("Camera");
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(camera->TypeName(), "Camera");
  // Names are compared with their case, and an unknown name gives null.
  EXPECT_EQ(ComponentRegistry::Create("camera"), nullptr);
  // Registering a type twice must not add a second entry; the count of 1 below checks that. Suites
  // can therefore register what they need without asking first.
  ComponentRegistry::Register<Camera>();  // again: harmless
  const std::vector<std::string> names = ComponentRegistry::Names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Camera"), 1);
}

// A plain TEST, since it needs none of the suite's registrations. The first checks work on names
// alone: /game/content does not have to exist.
TEST(ContentPathsTest, SceneNamesStayInsideTheScenesFolder) {
  const fs::path content = "/game/content";
  EXPECT_EQ(ContentPaths::SceneFile(content, "Game"), fs::path("/game/content/scenes/Game.json"));
  EXPECT_EQ(ContentPaths::SceneFile(content, "menus/Boot"), fs::path("/game/content/scenes/menus/Boot.json"));
  // A bad name is refused with nullopt, not corrected. The rule is stricter than staying inside
  // the folder: "./Game" would stay there and is refused too, and so is a backslash, which Windows
  // reads as a separator.
  for (const char* bad : {"", "../prefs", "a/../../b", "/etc/passwd", "a\\b", "./Game"}) {
    EXPECT_EQ(ContentPaths::SceneFile(content, bad), std::nullopt) << bad;
  }
  // A file under the content root is shown from the root's own folder name on; a path outside it
  // is kept whole.
  EXPECT_EQ(ContentPaths::DisplayName(kFixtureContent / "scenes" / "Good.json", kFixtureContent), "content/scenes/Good.json");
  EXPECT_EQ(ContentPaths::DisplayName("/elsewhere/x.json", kFixtureContent), "/elsewhere/x.json");

  // The folder is a setting of the whole process, so the test notes it here and has to end with it
  // back in place for the tests that run later.
  const fs::path before = ContentPaths::Dir();
  EXPECT_EQ(before, fs::path(TUBULAR_CONTENT_DIR));
  ContentPaths::SetDir("/tmp/other-content");
  EXPECT_EQ(ContentPaths::Dir(), fs::path("/tmp/other-content"));
  // An empty path drops the folder set above and brings back the default.
  ContentPaths::SetDir({});
  EXPECT_EQ(ContentPaths::Dir(), before);
}

}  // namespace
}  // namespace tb
