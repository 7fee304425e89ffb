// Placing AI riders on the tube while a level is authored, and the riders' and limit
// triggers' fields as level files write them.

#include "GameTestSupport.h"

#include "engine/ComponentRegistry.h"
#include "engine/SceneFile.h"
#include "engine/SplineComponent.h"
#include "game/flow/GameSetup.h"
#include "game/skate/AIEditorHelper.h"
#include "game/skate/AISkateController.h"
#include "game/core/LimitsTriggerComponent.h"
#include "physics/PhysicsComponents.h"

namespace tb::test {
namespace {

// Gives each test a Level with a Riders group below it. Track and Rider add to that tree on
// demand, so a test can leave the spline out or put a rider outside the group.
class AIPlacementTest : public GameTest {
 protected:
  AIPlacementTest() {
    level = &world.CreateObject("Level");
    riders = &world.CreateObject("Riders", &level->GetTransform());
  }

  // A straight line along z through x = 0 and y = 0, so the point of the tube that belongs to a
  // rider at z = 20 is simply (0, 0, 20).
  SplineComponent& Track() {
    auto& s = world.CreateObject("Track", &level->GetTransform()).AddComponent<SplineComponent>();
    s.Type = SplineType::Linear;
    s.SetPoints({{{0, 0, 0}}, {{0, 0, 100}}});
    return s;
  }

  /// A rider under `parent` with his follower (off the tube at `z`) and its rotator.
  AISkateController& Rider(const std::string& name, Transform& parent, float z, float angle) {
    // The batch holds the rider's creation back until his follower, rotation and angle are set.
    world.BeginCreationBatch();
    GameObject& follower = world.CreateObject(name + "Follower", &parent);
    // Off the line by 2 in x and 1 in y, so a placement that does nothing cannot pass for a right
    // one.
    follower.GetTransform().SetPosition(Vec3(2.0f, 1.0f, z));
    // Must stay the follower's first child, since the tests reach the rotator through GetChild(0).
    world.CreateObject("Rotator", &follower.GetTransform());
    GameObject& body = world.CreateObject(name, &parent);
    body.GetTransform().SetPosition(Vec3(5.0f, 5.0f, z));
    AISkateController& ai = body.AddComponent<AISkateController>();
    ai.TubeFollower = &follower.GetTransform();
    ai.FixedRotation = true;
    ai.RotationAngle = angle;
    world.EndCreationBatch();
    return ai;
  }

  World world;
  GameObject* level = nullptr;
  GameObject* riders = nullptr;
};

TEST_F(AIPlacementTest, WithoutASplineThePlacementSaysSoAndLeavesTheRiderWhereHeIs) {
  // Track is not called here, so there is no spline to find. Body and follower must both keep the
  // positions Rider gave them.
  AISkateController& ai = Rider("AI", riders->GetTransform(), 20.0f, 0.0f);
  ai.PlaceToTube();
  EXPECT_TRUE(log.Contains("No tube spline set or found", LogLevel::Error));
  EXPECT_EQ(ai.GetTransform().Position(), Vec3(5.0f, 5.0f, 20.0f));
  EXPECT_EQ(ai.TubeFollower->Position(), Vec3(2.0f, 1.0f, 20.0f));
}

TEST_F(AIPlacementTest, PlacementFindsTheLevelsSplineAndHangsTheBodyBelowTheTurnedRotator) {
  SplineComponent& track = Track();
  AISkateController& ai = Rider("AI", riders->GetTransform(), 20.0f, 90.0f);
  ai.PlaceToTube();
  // Nothing assigned the spline to the rider; the placement must find it and store it in his
  // field.
  EXPECT_EQ(ai.TubeSpline.Get(), &track) << "the first spline below the rider's root";
  // The follower moves from (2, 1, 20) onto the line and keeps its z.
  EXPECT_NEAR(glm::length(ai.TubeFollower->Position() - Vec3(0.0f, 0.0f, 20.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(ai.TubeFollower->GetChild(0).LocalEulerAngles().z, 90.0f, 1e-3f);
  // Turned 90 degrees, the rider rides the wall: 3.5 units out to the side, not below.
  const Vec3 expected = ai.TubeFollower->Position() - ai.TubeFollower->GetChild(0).Up() * 3.5f;
  EXPECT_NEAR(glm::length(ai.GetTransform().Position() - expected), 0.0f, 1e-4f);
  // After a quarter turn the rotator's up lies along x, so 3.5 units against it change x alone and
  // leave y at 0. The absolute value keeps the check free of the side.
  EXPECT_NEAR(std::fabs(ai.GetTransform().Position().x), 3.5f, 1e-4f);
  EXPECT_NEAR(ai.GetTransform().Position().y, 0.0f, 1e-4f);
}

TEST_F(AIPlacementTest, TheEditorHelperTurnsAndPlacesOnlyTheRidersBelowIt) {
  Track();
  riders->AddComponent<AIEditorHelper>();
  AISkateController& a = Rider("A", riders->GetTransform(), 10.0f, 10.0f);
  AISkateController& b = Rider("B", riders->GetTransform(), 30.0f, -10.0f);
  // Hangs under the Level, beside the group that carries the helper, so the helper must pass him
  // by.
  AISkateController& outside = Rider("C", level->GetTransform(), 50.0f, 10.0f);

  // The 30 is added to each rider's own angle rather than replacing it: 10 + 30 = 40 and -10 + 30
  // = 20.
  riders->GetComponent<AIEditorHelper>()->PlaceAIToTube(30);
  EXPECT_EQ(a.RotationAngle, 40.0f);
  EXPECT_EQ(b.RotationAngle, 20.0f);
  // The follower started at x = 2, so 0 shows that the rider was placed as well as turned.
  EXPECT_NEAR(a.TubeFollower->Position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(b.TubeFollower->GetChild(0).LocalEulerAngles().z, 20.0f, 1e-3f);
  EXPECT_EQ(outside.RotationAngle, 10.0f);
  EXPECT_EQ(outside.GetTransform().Position(), Vec3(5.0f, 5.0f, 50.0f)) << "not below the helper";
}

TEST_F(GameTest, LevelFilesSetTheRidersAndLimitTriggersFieldsByName) {
  // The file names its component types as text, so they are registered before it is loaded.
  RegisterEngineComponents();
  RegisterPhysicsComponents();
  RegisterGameComponents();
  World world;
  // References are written as object names, or as a path such as "AI/Follower". With two splines
  // in the file, each field has to find its own by name, and field names are spelled just as in
  // the code, SwithcSpline and activateAI included.
  const SceneFileResult r = SceneFile::LoadText(world, "riders.json", R"({"name": "Riders", "objects": [
    {"name": "Track", "components": [{"type": "SplineComponent", "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 9]}]}]},
    {"name": "Side", "components": [{"type": "SplineComponent", "Points": [{"Position": [1, 0, 0]}, {"Position": [1, 0, 9]}]}]},
    {"name": "AI", "tag": "Player", "components": [{"type": "AISkateController", "TubeSpline": "Track",
      "TubeFollower": "AI/Follower", "StartSizeRange": [1.5, 2], "StartSize": 2, "RotationLimits": [-40, 40],
      "ConstantForwardSpeed": true, "DefaultForwardSpeed": 6, "SideSpeed": 120, "PlayerOffset": 3,
      "SlopeSpeedMultiplier": 0.5, "FixedRotation": true, "RotationAngle": 15}],
     "children": [{"name": "Follower", "children": [{"name": "Rotator"}]}]},
    {"name": "Limit", "tag": "LimitTrigger", "components": [{"type": "LimitsTriggerComponent", "AIAdjustTrigger": true,
      "RailsEnter": true, "RailsExit": true, "RailsSwitch": true, "SwithcSpline": "Side", "Limits": [-20, 30],
      "activateAI": true, "ActivateSkaters": ["AI"]}]}
  ]})");
  ASSERT_TRUE(r.Loaded);
  // Errors are listed apart from Loaded, so a file can load and still fail here, with one failure
  // and its text for each error.
  for (const ContentError& e : r.Errors) ADD_FAILURE() << e.ToString();

  auto* ai = world.FindObjectOfType<AISkateController>();
  ASSERT_NE(ai, nullptr);
  // The file gives only an object's name, and the field ends up holding the spline component on
  // that object.
  EXPECT_EQ(ai->TubeSpline->GetGameObject().Name(), "Track");
  EXPECT_EQ(ai->TubeFollower->GetGameObject().Name(), "Follower");
  EXPECT_EQ(ai->StartSizeRange, Vec2(1.5f, 2.0f));
  EXPECT_EQ(ai->StartSize, 2);
  EXPECT_EQ(ai->RotationLimits, Vec2(-40.0f, 40.0f));
  EXPECT_TRUE(ai->ConstantForwardSpeed);
  EXPECT_EQ(ai->DefaultForwardSpeed, 6.0f);
  EXPECT_EQ(ai->SideSpeed, 120.0f);
  EXPECT_EQ(ai->PlayerOffset, 3.0f);
  EXPECT_EQ(ai->SlopeSpeedMultiplier, 0.5f);
  EXPECT_TRUE(ai->FixedRotation);
  EXPECT_EQ(ai->RotationAngle, 15.0f);

  auto* limit = world.FindObjectOfType<LimitsTriggerComponent>();
  ASSERT_NE(limit, nullptr);
  // The file sets all five flags to true, so a single one not read makes this fail.
  EXPECT_TRUE(limit->AIAdjustTrigger && limit->RailsEnter && limit->RailsExit && limit->RailsSwitch && limit->activateAI);
  EXPECT_EQ(limit->SwithcSpline->GetGameObject().Name(), "Side");
  EXPECT_EQ(limit->Limits, Vec2(-20.0f, 30.0f));
  ASSERT_EQ(limit->ActivateSkaters.size(), 1u);
  // Here the name leads to the object itself, not to a component on it.
  EXPECT_EQ(limit->ActivateSkaters[0].Get(), &ai->GetGameObject());
}

}  // namespace
}  // namespace tb::test
