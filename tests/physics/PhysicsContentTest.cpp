// Physics components as content files write them: every type by its name, its fields by
// theirs, references and materials resolved, bad values reported.

#include "PhysicsTestKit.h"

#include "engine/ComponentRegistry.h"
#include "engine/SceneFile.h"
#include "physics/CharacterJoint.h"
#include "physics/PhysicsComponents.h"

namespace tb::test {
namespace {

// Runs scene text through the real loader and checks the components that come out, both as field
// values and in motion. The suite registers the physics types once, then each test works in the
// fixture's own world. One test makes every type by name alone; the other loads a small scene,
// reads its fields and references back, and then steps it to show that the loaded bodies,
// colliders and joint work together.
class PhysicsContentTest : public PhysicsTest {
 protected:
  static void SetUpTestSuite() { RegisterPhysicsComponents(); }

  // The scene's builder does the loading, so the result is filled in while LoadSceneNow runs. It
  // is captured by reference and is only good for that one load, within this call.
  SceneFileResult Load(const std::string& text) {
    SceneFileResult result;
    W().RegisterScene("Test", [&](World& w, const std::string&) {
      result = SceneFile::LoadText(w, "physics.json", text);
      return result.Loaded;
    });
    W().LoadSceneNow("Test");
    return result;
  }
};

TEST_F(PhysicsContentTest, EveryPhysicsTypeIsMadeByItsName) {
  // The ASSERT returns from the lambda alone, so a type that cannot be made does not keep the
  // others from being checked.
  ForEachPhysicsComponentType([]<typename T>() {
    std::unique_ptr<Component> c = ComponentRegistry::Create(T::StaticTypeName);
    ASSERT_NE(c, nullptr) << T::StaticTypeName;
    EXPECT_NE(dynamic_cast<T*>(c.get()), nullptr) << T::StaticTypeName;
  });
}

TEST_F(PhysicsContentTest, SceneFileSetsBodiesCollidersMaterialsAndJoints) {
  // The material must be in Assets before the load, because the floor names it only as "Ice". The
  // local pointer is kept to compare identity later.
  auto ice = std::make_shared<PhysicsMaterial>("Ice");
  ice->DynamicFriction = 0.02f;
  Assets::Add(ice);
  const SceneFileResult result = Load(R"({"name": "Test", "objects": [
    {"name": "Floor", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "Size": [20, 1, 20], "Material": "Ice"}]},
    {"name": "Gate", "position": [0, 3, 0],
     "components": [{"type": "BoxCollider", "IsTrigger": true, "Size": [2, 2, 2]}]},
    {"name": "Pelvis", "position": [0, 6, 0],
     "components": [{"type": "Rigidbody", "Mass": 2, "Drag": 0.5, "AngularDrag": 1},
                    {"type": "CapsuleCollider", "Radius": 0.2, "Height": 1, "Direction": "Y"}],
     "children": [
       {"name": "Thigh", "position": [0, -1, 0],
        "components": [{"type": "Rigidbody", "Mass": 1},
                       {"type": "SphereCollider", "Radius": 0.25, "Center": [0, -0.2, 0]},
                       {"type": "CharacterJoint", "ConnectedBody": "Pelvis", "Anchor": [0, 0.5, 0],
                        "Swing1Limit": 30}]}]},
    {"name": "Bad", "components": [{"type": "Rigidbody", "Mass": "heavy", "IsKinematic": true}]}
  ]})");
  ASSERT_TRUE(result.Loaded);
  // Exactly one error, for the Mass given as text: the object is still made, and its other field,
  // IsKinematic, is still applied.
  ASSERT_EQ(result.Errors.size(), 1u);
  EXPECT_NE(result.Errors[0].ToString().find("Mass"), std::string::npos) << result.Errors[0].ToString();

  GameObject* floor = W().Find("Floor");
  GameObject* pelvis = W().Find("Pelvis");
  GameObject* thigh = W().Find("Thigh");
  GameObject* bad = W().Find("Bad");
  ASSERT_TRUE(floor && pelvis && thigh && bad);
  EXPECT_EQ(floor->GetComponent<BoxCollider>()->Material(), ice.get());
  EXPECT_TRUE(W().Find("Gate")->GetComponent<BoxCollider>()->IsTrigger());
  Rigidbody* pelvisBody = pelvis->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(pelvisBody->Mass(), 2.0f);
  EXPECT_FLOAT_EQ(pelvisBody->Drag(), 0.5f);
  EXPECT_FLOAT_EQ(thigh->GetComponent<SphereCollider>()->Radius(), 0.25f);
  auto* joint = thigh->GetComponent<CharacterJoint>();
  EXPECT_EQ(joint->ConnectedBody.Get(), pelvisBody);
  EXPECT_FLOAT_EQ(joint->Swing1Limit, 30.0f);
  EXPECT_FLOAT_EQ(bad->GetComponent<Rigidbody>()->Mass(), 1.0f) << "a bad value keeps the default";
  EXPECT_TRUE(bad->GetComponent<Rigidbody>()->IsKinematic());

  // It runs: the two bones fall together onto the floor.
  Step(150);
  // The gate's box spans y 2 to 4 across the pelvis's way down, so ending below 2 also shows that
  // a trigger does not hold a body up.
  EXPECT_LT(pelvis->GetTransform().Position().y, 2.0f);
  EXPECT_GT(thigh->GetTransform().Position().y, -0.1f);
  // Both points are the joint's anchor, seen from each bone: half a unit above the thigh's centre
  // and half a unit below the pelvis's, which meet when the centres are one unit apart.
  const float link = glm::length(thigh->GetTransform().TransformPoint(Vec3(0.0f, 0.5f, 0.0f)) -
                                 pelvis->GetTransform().TransformPoint(Vec3(0.0f, -0.5f, 0.0f)));
  EXPECT_LT(link, 0.1f) << "the joint holds the thigh under the pelvis";
  Assets::Clear();
}

}  // namespace
}  // namespace tb::test
