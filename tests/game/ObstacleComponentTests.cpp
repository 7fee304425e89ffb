// The obstacle's crash: only the player's rider sets it off, once; its loose pieces are shown,
// set free and blown away from the point of the crash.

#include "GameTestSupport.h"
#include "SkateRiderRig.h"

#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "game/core/Tag.h"
#include "game/skate/AISkateController.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/BoxCollider.h"
#include "physics/Collision.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"

namespace tb::test {
namespace {

/// Rides its kinematic body along +z, as the riders do every step.
class Ride : public Component {
 public:
  TB_COMPONENT(Ride)
  void OnPhysicsStep() override {
    auto* body = GetGameObject().GetComponent<Rigidbody>();
    // A step of 0.02 s at 12.5 units a second moves the body 0.25. The 0.02 is written out here
    // and must match the step given to the runner.
    body->MovePosition(GetTransform().Position() + Vec3(0.0f, 0.0f, 12.5f * 0.02f));
  }
};

// The last two each lack one half of what marks the player's rider: AI carries the player's tag
// with another controller, and UntaggedPlayerController has the right controller without the tag.
// Neither half alone may set off the crash.
enum class Rider { Player, AI, UntaggedPlayerController };

struct CrashCase {
  const char* Name;
  Rider Who;
  bool DestroyAfterTrigger;
  bool Acts;
};

class ObstacleCrashTest : public GameTest, public ::testing::WithParamInterface<CrashCase> {
 protected:
  ObstacleCrashTest() {
    // A fixed seed makes any random draws the same on each run.
    Random::SetSeed(7);
    world.Service<PhysicsWorld>();

    obstacle = &world.CreateObject("Obstacle");
    obstacle->GetTransform().SetPosition(Vec3(0.0f, 0.0f, 5.0f));
    obstacle->AddComponent<Rigidbody>().SetIsKinematic(true);
    obstacle->AddComponent<BoxCollider>();
    // The loose pieces wait behind the solid block, inactive.
    pieces = &world.CreateObject("Pieces", &obstacle->GetTransform());
    // Switched off before the children are added, so no piece is ever active, and none can fall or
    // collide, before the crash.
    pieces->SetActive(false);
    for (float x : {-1.0f, 1.0f}) {
      GameObject& piece = world.CreateObject(x < 0 ? "PieceL" : "PieceR", &pieces->GetTransform());
      // One piece on each side at world z = 6, beyond the crash point at z = 4.5. A push away from
      // that point therefore drives both along +z and each to its own side.
      piece.GetTransform().SetLocalPosition(Vec3(x, 0.0f, 1.0f));
      piece.AddComponent<BoxCollider>().SetSize(Vec3(0.3f));
      piece.AddComponent<Rigidbody>();
      pieceObjects.push_back(&piece);
    }
    ObstacleComponent& component = obstacle->AddComponent<ObstacleComponent>();
    component.FractureObject = pieces;
    component.DestroyAfterTrigger = GetParam().DestroyAfterTrigger;
    obstacleComponent = &component;

    GameObject& rider = world.CreateObject("Rider");
    if (GetParam().Who != Rider::UntaggedPlayerController) rider.SetTag(R::Tag::Player);
    rider.AddComponent<Rigidbody>().SetIsKinematic(true);
    rider.AddComponent<BoxCollider>();
    if (GetParam().Who == Rider::AI) {
      rider.AddComponent<AISkateController>();
    } else {
      rider.AddComponent<SkateTubeController>();
    }
    rider.AddComponent<Ride>();
  }

  World world;
  GameObject* obstacle = nullptr;
  GameObject* pieces = nullptr;
  ObstacleComponent* obstacleComponent = nullptr;
  std::vector<GameObject*> pieceObjects;
};

TEST_P(ObstacleCrashTest, OnlyThePlayersRiderBurstsItOnce) {
  const CrashCase c = GetParam();
  // Handles, because the crash may destroy the obstacle. They can be tested after the object is
  // gone, where the raw pointers of the fixture would dangle.
  Handle<GameObject> obstacleHandle(obstacle);
  Handle<ObstacleComponent> component(obstacleComponent);
  std::vector<Handle<GameObject>> loose(pieceObjects.begin(), pieceObjects.end());
  HeadlessRunner runner(world, 0.02f);

  // The rider's nose reaches the block's face (z = 4.5) after about 16 steps.
  const bool crashed = runner.RunUntil([&] { return !component || component->HasTriggered(); }, 1.0f);
  // One second is 50 steps, or 12.5 units, while the face is reached after about 16 steps, so
  // false means that the obstacle didn't react, not that the rider fell short. A component already
  // gone counts as a crash, since the obstacle may be destroyed before the condition is looked at.
  EXPECT_EQ(crashed, c.Acts);
  if (!c.Acts) {
    EXPECT_TRUE(obstacleHandle) << "nobody but the player's rider breaks it";
    EXPECT_FALSE(pieces->ActiveSelf());
    for (auto& p : loose) EXPECT_EQ(p->GetTransform().Parent(), &pieces->GetTransform());
    return;
  }

  runner.Frames(2);  // the destruction takes effect at the end of the crash frame
  EXPECT_EQ(static_cast<bool>(obstacleHandle), !c.DestroyAfterTrigger);
  for (auto& p : loose) {
    // The pieces began as descendants of the obstacle, so they must be detached before it is
    // destroyed or they would go with it.
    ASSERT_TRUE(p) << "the pieces outlive the obstacle";
    EXPECT_TRUE(p->ActiveInHierarchy());
    EXPECT_EQ(p->GetTransform().Parent(), nullptr) << "set loose at the scene root";
    const Rigidbody& body = *p->GetComponent<Rigidbody>();
    const Vec3 v = body.Velocity();
    // Blown away from the crash point on the block's face: backwards and outwards.
    EXPECT_GT(v.z, 1.0f) << p->Name();
    // The product is positive when speed and position have the same sign, so one check serves both
    // sides: the left piece, at negative x, must move towards negative x.
    EXPECT_GT(v.x * p->GetTransform().Position().x, 0.0f) << p->Name();
    EXPECT_GT(glm::length(body.AngularVelocity()), 0.0f) << p->Name() << " is given a spin";
  }
  if (!c.DestroyAfterTrigger) {
    // Still touching on later steps: it acted once and keeps its mark.
    runner.Frames(10);
    // Only the kept obstacle can be asked this, as in the other case its component went with it.
    EXPECT_TRUE(component->HasTriggered());
  }
}

// The two cases that must not act still ask for destruction, so an obstacle that survives them
// proves it was never set off. The names become part of the test names, where GoogleTest allows no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Riders, ObstacleCrashTest,
    ::testing::Values(CrashCase{"Player", Rider::Player, true, true}, CrashCase{"PlayerKept", Rider::Player, false, true},
                      CrashCase{"AI", Rider::AI, true, false},
                      CrashCase{"UntaggedController", Rider::UntaggedPlayerController, true, false}),
    [](const ::testing::TestParamInfo<CrashCase>& p) { return std::string(p.param.Name); });

// What the crash does to the rider, by number mode.
class ObstacleEffectTest : public SkateRiderTest {
 protected:
  // Builds the contact by hand and calls the handler directly, so these tests depend on no
  // collision in the physics. The contact point is the rider's own position.
  void Crash(ObstacleComponent& obstacle) {
    Collision hit;
    hit.OtherObject = rig->rider;
    hit.OtherRigidbody = rig->body;
    hit.OtherCollider = rig->rider->GetComponent<Collider>();
    hit.Contacts.push_back(ContactPoint{});
    hit.Contacts.back().Point = rig->rider->GetTransform().Position();
    obstacle.OnContactEnter(hit);
  }
  ObstacleComponent& MakeObstacle() {
    GameObject& o = W().CreateObject("Crate");
    // FractureObject is left unset, so these tests also cover a crash with no pieces to set free.
    return o.AddComponent<ObstacleComponent>();
  }
};

TEST_F(ObstacleEffectTest, OutsideThe2048ModeTheBoardShrinksByItsReduction) {
  Build();
  rig->board->SetLocalScale(Vec3(1.0f, 1.0f, 2.0f));
  ObstacleComponent& crate = MakeObstacle();
  Crash(crate);
  // Gives the shrinking time to finish before the length is read. The board goes from 2.0 to 2.0 -
  // 0.9 = 1.1, so some of it is left and the run goes on.
  Seconds(1.0f);
  EXPECT_NEAR(rig->board->LocalScale().z, 2.0f - 0.3f * 3.0f, 1e-4f);
  EXPECT_FALSE(Player().HasFailed());
}

TEST_F(ObstacleEffectTest, In2048ModeACrashHalvesTheNumberAndFailsAtTheFirstStep) {
  struct Case {
    int Steps;        // gates taken before the crash
    bool Fails;
    const char* Shown;
  };
  for (const Case c : {Case{2, false, "2"}, Case{0, true, "1"}}) {
    SCOPED_TRACE(c.Steps);
    SkateRiderRig::Options options;
    options.Use2048 = true;
    Build(options);
    // Each call takes the number up one step from 0.
    for (int i = 0; i < c.Steps; ++i) Player().Handle2048(1, false);
    Seconds(0.5f);
    Crash(MakeObstacle());
    Seconds(0.5f);
    EXPECT_EQ(Player().HasFailed(), c.Fails);
    // The number counts doublings, and the label shows the power of two. Two gates give step 2,
    // and the crash takes it to step 1, shown as 2. From step 0 it drops to -1, which fails the
    // run, and the label stays at 1.
    EXPECT_EQ(Player().GetNumber(), c.Fails ? -1 : c.Steps - 1);
    EXPECT_EQ(rig->label->GetText(), c.Shown);
  }
}

}  // namespace
}  // namespace tb::test
