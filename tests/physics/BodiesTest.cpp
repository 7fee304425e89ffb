// Rigid bodies: the four force modes, explosions, gravity and the fixed step, drag, bodies
// added at run time, teleports, bounce materials, the layer matrix, sleep and joints.

#include "PhysicsTestKit.h"

#include "physics/CharacterJoint.h"
#include "physics/FixedJoint.h"
#include "physics/HingeJoint.h"

namespace tb::test {
namespace {

/// Applies one push in its first physics step.
class Pusher : public Component {
 public:
  TB_COMPONENT(Pusher)
  Vec3 Push{0.0f};
  ForceMode Mode = ForceMode::Force;
  bool Torque = false;
  // Limits the push to one step. Without it a Force would be applied again in every step and the
  // speeds expected below would hold only for the first.
  bool Done = false;
  // The push is made inside the step, before velocities are advanced, so it already shows after a
  // single Step(1). The object needs a Rigidbody by the time that step runs, since the pointer is
  // used directly.
  void OnPhysicsStep() override {
    if (Done) return;
    Done = true;
    auto* rb = GetGameObject().GetComponent<Rigidbody>();
    if (Torque) {
      rb->AddTorque(Push, Mode);
    } else {
      rb->AddForce(Push, Mode);
    }
  }
};

// Force and Impulse divide by the mass, Acceleration and VelocityChange ignore it; Force and
// Acceleration also multiply by the 0.02 s step. A push of 4 on 2 kg thus gives 0.04, 0.08, 2 and
// 4.
TEST_F(PhysicsTest, ForceModesChangeVelocityAsTheirUnitsSay) {
  struct Case {
    ForceMode Mode;
    float Expected;  // speed after one step of a 2 kg body pushed with 4
  };
  const Case cases[] = {{ForceMode::Force, 4.0f / 2.0f * 0.02f},
                        {ForceMode::Acceleration, 4.0f * 0.02f},
                        {ForceMode::Impulse, 4.0f / 2.0f},
                        {ForceMode::VelocityChange, 4.0f}};
  std::vector<Rigidbody*> bodies;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Bodies stand 10 apart so that the cases cannot touch and disturb each other.
    GameObject& o = Object("Body", Vec3(10.0f * static_cast<float>(i), 0.0f, 0.0f));
    o.AddComponent<SphereCollider>();
    Rigidbody& rb = Body(o, false, 2.0f);
    rb.SetUseGravity(false);
    auto& p = o.AddComponent<Pusher>();
    p.Push = Vec3(4.0f, 0.0f, 0.0f);
    p.Mode = cases[i].Mode;
    bodies.push_back(&rb);
  }
  Step(1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(bodies[i]->Velocity().x, cases[i].Expected, 1e-4f) << "case " << i;
}

// Impulse divides by the inertia, 1 / 0.2 = 5, VelocityChange sets the spin to 1 directly, and
// Acceleration gives 1 * 0.02 without regard to inertia.
TEST_F(PhysicsTest, TorqueModesSpinAsTheirUnitsSay) {
  // A sphere of mass 2 and radius 0.5: inertia 2/5 m r^2 = 0.2 about every axis.
  const struct {
    ForceMode Mode;
    float Expected;
  } cases[] = {{ForceMode::Impulse, 1.0f / 0.2f}, {ForceMode::VelocityChange, 1.0f}, {ForceMode::Acceleration, 0.02f}};
  std::vector<Rigidbody*> bodies;
  for (size_t i = 0; i < std::size(cases); ++i) {
    GameObject& o = Object("Spinner", Vec3(10.0f * static_cast<float>(i), 0.0f, 0.0f));
    o.AddComponent<SphereCollider>();
    Rigidbody& rb = Body(o, false, 2.0f);
    rb.SetUseGravity(false);
    // Angular drag would take away part of the spin within the measured step.
    rb.SetAngularDrag(0.0f);
    auto& p = o.AddComponent<Pusher>();
    p.Push = Vec3(0.0f, 1.0f, 0.0f);
    p.Mode = cases[i].Mode;
    p.Torque = true;
    bodies.push_back(&rb);
  }
  Step(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The tolerance grows with the expected value, 0.005 for a spin of 5, and does not drop below
    // 0.001 for the small ones.
    EXPECT_NEAR(bodies[i]->AngularVelocity().y, cases[i].Expected, 1e-3f * std::max(1.0f, cases[i].Expected)) << "case " << i;
  }
}

// No step is run in this test: an impulse changes the velocity during the call, so it can be read
// back at once.
TEST_F(PhysicsTest, ExplosionFallsOffLinearlyWithDistanceAndLiftsWithTheModifier) {
  Physics().SetGravity(Vec3(0.0f));
  auto body = [&](Vec3 at) -> Rigidbody& {
    GameObject& o = Object("Piece", at);
    o.AddComponent<SphereCollider>().SetRadius(0.1f);
    return Body(o);
  };
  Rigidbody& d1 = body({1, 0, 0});
  Rigidbody& d2 = body({0, 0, 2});
  Rigidbody& d3 = body({-3, 0, 0});
  Rigidbody& d5 = body({0, 0, -5});
  for (Rigidbody* rb : {&d1, &d2, &d3, &d5}) rb->AddExplosionForce(8.0f, Vec3(0.0f), 4.0f, 0.0f, ForceMode::Impulse);
  // The distance counts to the body's centre, not to its surface: 8 * (1 - 1/4) = 6, where the
  // near side of the sphere at 0.9 would give 6.2. The next two come to 4 and 2.
  EXPECT_NEAR(glm::length(d1.Velocity()), 8.0f * (1.0f - 1.0f / 4.0f), 1e-4f);
  EXPECT_NEAR(glm::length(d2.Velocity()), 8.0f * (1.0f - 2.0f / 4.0f), 1e-4f);
  EXPECT_NEAR(glm::length(d3.Velocity()), 8.0f * (1.0f - 3.0f / 4.0f), 1e-4f);
  EXPECT_EQ(glm::length(d5.Velocity()), 0.0f) << "outside the radius";
  EXPECT_NEAR(d1.Velocity().x, 6.0f, 1e-4f);
  EXPECT_NEAR(d3.Velocity().x, -2.0f, 1e-4f);

  // The modifier lowers the centre the push comes from: level bodies are thrown upward ...
  Rigidbody& level = body({20, 0, 0});
  // The real centre is 2 away, half the radius, so the strength is 10 * 0.5 = 5. The direction is
  // taken from (18, -2, 0) instead, which splits it evenly into about 3.54 sideways and 3.54 up.
  level.AddExplosionForce(10.0f, Vec3(18, 0, 0), 4.0f, 2.0f, ForceMode::Impulse);
  const Vec3 v = level.Velocity();
  EXPECT_NEAR(glm::length(v), 10.0f * 0.5f, 1e-4f) << "the fall-off counts from the real centre";
  EXPECT_NEAR(v.y, v.x, 1e-4f) << "from 2 below and 2 beside: 45 degrees up";
  // ... and a body at the centre itself goes straight up, at full strength.
  Rigidbody& atCentre = body({40, 0, 0});
  // At distance 0 nothing falls off, and with the origin lowered by 1 the direction is straight
  // up. The modifier is what gives this push a direction at all.
  atCentre.AddExplosionForce(3.0f, Vec3(40, 0, 0), 1.0f, 1.0f, ForceMode::Impulse);
  EXPECT_NEAR(atCentre.Velocity().y, 3.0f, 1e-4f);
  EXPECT_NEAR(atCentre.Velocity().x, 0.0f, 1e-5f);
}

TEST_F(PhysicsTest, GravityAndTheFixedStepDropABodyAsExpected) {
  EXPECT_EQ(Physics().Gravity(), Vec3(0.0f, -9.81f, 0.0f));
  GameObject& o = Object("Stone", Vec3(0.0f, 100.0f, 0.0f));
  o.AddComponent<SphereCollider>();
  Rigidbody& rb = Body(o);
  rb.SetAngularDrag(0.0f);
  // Fifty steps of 0.02 s make one second, so the speed equals the gravity value. The fall is 9.81
  // * 0.0004 * 1275, about 5.003, a little more than the 4.905 of the continuous formula because
  // each step moves with the velocity it has just updated.
  Step(50);
  EXPECT_NEAR(rb.Velocity().y, -9.81f, 1e-3f);
  // Semi-implicit steps: the drop after n steps is g dt^2 n (n + 1) / 2.
  EXPECT_NEAR(o.GetTransform().Position().y, 100.0f - 9.81f * 0.02f * 0.02f * 50.0f * 51.0f / 2.0f, 1e-3f);
}

TEST_F(PhysicsTest, DragShrinksTheVelocityByOneOverOnePlusDragTimesTheStep) {
  GameObject& o = Object("Puck");
  o.AddComponent<SphereCollider>();
  Rigidbody& rb = Body(o);
  rb.SetUseGravity(false);
  rb.SetDrag(5.0f);
  rb.SetVelocity(Vec3(10.0f, 0.0f, 0.0f));
  Step(1);
  // Dividing gives 10 / 1.1 = 9.091, while subtracting drag * step would give 9.0; the tolerance
  // tells them apart. The divided form also never turns the velocity round, however large the
  // drag.
  EXPECT_NEAR(rb.Velocity().x, 10.0f / (1.0f + 5.0f * 0.02f), 1e-3f);
}

TEST_F(PhysicsTest, BodyAddedAtRunTimeTakesTheCollidersOfItsObjectAndChildren) {
  GameObject& board = Object("Board", Vec3(0.0f, 5.0f, 0.0f));
  BoxCollider& own = Box(board, Vec3(0.2f, 0.1f, 1.0f));
  // The position is in world space even with a parent, so the wheel hangs 0.1 below the board and
  // not 4.9 above it.
  GameObject& wheel = Object("Wheel", Vec3(0.0f, 4.9f, 0.4f), &board.GetTransform());
  SphereCollider& child = wheel.AddComponent<SphereCollider>();
  // Colliders without a body stay where they are: two steps of gravity leave the board at 5 and
  // its collider has no body to report.
  Step(2);
  EXPECT_EQ(own.AttachedRigidbody(), nullptr);
  EXPECT_FLOAT_EQ(board.GetTransform().Position().y, 5.0f);

  // The new body takes over colliders that already exist, on the object and on its child, during
  // AddComponent; the checks below pass before another step has run.
  Rigidbody& rb = board.AddComponent<Rigidbody>();
  // The mass has to be set before the impulse, which is divided by it. At mass 1 the board gets 10
  // m/s and covers about 2 m in the ten steps below, well past the limit of 1.
  rb.SetMass(1.0f);
  rb.AddForce(Vec3(0.0f, 0.0f, 10.0f), ForceMode::Impulse);  // at once, in the same call
  EXPECT_EQ(own.AttachedRigidbody(), &rb);
  EXPECT_EQ(child.AttachedRigidbody(), &rb);
  Step(10);
  EXPECT_LT(board.GetTransform().Position().y, 5.0f);
  EXPECT_GT(board.GetTransform().Position().z, 1.0f);
  // The query has to find the moved colliders at the board's new place and name the body that now
  // owns them.
  const auto hit = Physics().Raycast(board.GetTransform().Position() + Vec3(0.0f, 3.0f, 0.0f), Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Rigidbody, &rb);
}

TEST_F(PhysicsTest, SettingTheTransformOfASimulatedBodyTeleportsItAndKeepsItsVelocity) {
  GameObject& o = Object("Ball");
  o.AddComponent<SphereCollider>();
  Rigidbody& rb = Body(o);
  rb.SetUseGravity(false);
  rb.SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
  Step(1);
  // The teleport also puts x back to 0, so the second step ends at 0.02 and not at 0.04. That y
  // stays at 10 shows that the simulation took over the new position instead of writing its old
  // one back.
  o.GetTransform().SetPosition(Vec3(0.0f, 10.0f, 0.0f));
  Step(1);
  EXPECT_NEAR(o.GetTransform().Position().y, 10.0f, 1e-4f);
  EXPECT_NEAR(o.GetTransform().Position().x, 0.02f, 1e-4f);
  EXPECT_NEAR(rb.Velocity().x, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, MovePositionGivesAKinematicBodyTheVelocityOfItsWayForThatStep) {
  GameObject& o = Object("Paddle");
  Box(o);
  Rigidbody& rb = Body(o, true);
  Step(1);
  // Sets a target that the next step carries out. Moving 0.1 in 0.02 s makes the body report 5 m/s
  // for that step, and with no new target the step after it reports exactly zero.
  rb.MovePosition(Vec3(0.1f, 0.0f, 0.0f));
  rb.AddForce(Vec3(1.0f, 0.0f, 0.0f));  // a kinematic body ignores it; the move still counts
  Step(1);
  EXPECT_NEAR(rb.Velocity().x, 0.1f / 0.02f, 1e-3f);
  EXPECT_NEAR(o.GetTransform().Position().x, 0.1f, 1e-5f) << "the transform follows after the step";
  Step(1);
  EXPECT_EQ(rb.Velocity(), Vec3(0.0f));
  // A teleport through the transform gives no velocity.
  o.GetTransform().SetPosition(Vec3(5.0f, 0.0f, 0.0f));
  Step(1);
  EXPECT_EQ(rb.Velocity(), Vec3(0.0f));
  EXPECT_NEAR(rb.Position().x, 5.0f, 1e-5f);
}

TEST_F(PhysicsTest, BounceComesFromTheMaterialAndGoesWithIt) {
  auto bouncy = std::make_shared<PhysicsMaterial>("Bouncy");
  bouncy->Bounciness = 1.0f;
  // Maximum makes the pair fully bouncy whatever the floor's own bounciness is.
  bouncy->BounceCombine = PhysicsMaterialCombine::Maximum;
  Floor();
  // The collider is given a raw pointer, so `bouncy` keeps the material alive until the test ends.
  auto drop = [&](const std::string& name, float x, PhysicsMaterial* material) -> GameObject& {
    GameObject& o = Object(name, Vec3(x, 3.0f, 0.0f));
    o.AddComponent<SphereCollider>().SetMaterial(material);
    Body(o).SetAngularDrag(0.0f);
    return o;
  };
  GameObject& bouncing = drop("Bouncing", 0.0f, bouncy.get());
  GameObject& removed = drop("Removed", 5.0f, bouncy.get());
  // Clears a material that was already set, so this ball shows that the collider goes back to the
  // default and keeps nothing of the old bounce.
  removed.GetComponent<SphereCollider>()->SetMaterial(nullptr);
  float peakBouncing = 0.0f, peakRemoved = 0.0f;
  // The balls fall 2.5 m before touching the floor, about 0.71 s or 36 steps. Peaks are recorded
  // only after step 50, so the starting height of 3 cannot count as a bounce.
  Step(50);  // both have landed by now
  for (int i = 0; i < 50; ++i) {
    Step(1);
    peakBouncing = std::max(peakBouncing, bouncing.GetTransform().Position().y);
    peakRemoved = std::max(peakRemoved, removed.GetTransform().Position().y);
  }
  EXPECT_GT(peakBouncing, 1.5f);
  // A ball lying on the floor has its centre at 0.5, which leaves just 0.1 for any rebound.
  EXPECT_LT(peakRemoved, 0.6f);
}

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughEachOther) {
  GameObject& floor = Floor();
  floor.SetLayer(9);
  GameObject& ghost = Object("Ghost", Vec3(0.0f, 1.0f, 0.0f));
  ghost.SetLayer(8);
  ghost.AddComponent<SphereCollider>();
  Body(ghost);
  GameObject& solid = Object("Solid", Vec3(3.0f, 1.0f, 0.0f));
  solid.AddComponent<SphereCollider>();
  Body(solid);
  // The pair is set as (8, 9) and read back as (9, 8), since the order of the layers must not
  // matter.
  Physics().IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(Physics().GetIgnoreLayerCollision(9, 8));
  // In 1.2 s of free fall the ghost drops about 7 m, far below the limit of -2, while the solid
  // ball on another layer comes to rest at its radius, 0.5.
  Step(60);
  EXPECT_LT(ghost.GetTransform().Position().y, -2.0f);
  EXPECT_NEAR(solid.GetTransform().Position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, ALayerThatIgnoresItselfPassesThroughItselfAndMeetsEverythingElse) {
  // Chips on a layer that ignores itself: two fall through each other onto the floor, one
  // pinned kinematic on the floor is hit by a ball from above, rays find them; when the layer
  // meets itself again, its bodies collide once more.
  constexpr int kChips = 12;
  Physics().IgnoreLayerCollision(kChips, kChips);
  Floor();
  auto chip = [&](const char* name, Vec3 at, bool kinematic) -> GameObject& {
    GameObject& o = Object(name, at);
    o.SetLayer(kChips);
    Box(o, Vec3(0.5f));
    Body(o, kinematic);
    return o;
  };
  GameObject& lower = chip("Lower", Vec3(0.0f, 0.25f, 0.0f), false);
  // The chips are 0.5 high, so this one starts overlapping the lower by half. If they collided
  // they would be pushed apart; instead both end at 0.25, in the same space.
  GameObject& upper = chip("Upper", Vec3(0.0f, 0.5f, 0.0f), false);  // inside the lower one
  chip("Pinned", Vec3(5.0f, 0.25f, 0.0f), true);
  GameObject& ball = Object("Ball", Vec3(5.0f, 2.0f, 0.0f));
  ball.AddComponent<SphereCollider>().SetRadius(0.25f);
  Body(ball);
  Step(80);
  EXPECT_NEAR(lower.GetTransform().Position().y, 0.25f, 0.03f);
  EXPECT_NEAR(upper.GetTransform().Position().y, 0.25f, 0.03f) << "it fell through the other chip";
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.75f, 0.05f) << "it rests on the pinned chip";
  // The ball rests on the pinned chip and lies in the ray's way. The mask skips it because it is
  // on another layer, and the hit is the chip below.
  const auto hit = Physics().Raycast(Vec3(5.0f, 5.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), 10.0f, LayerMask::Of(kChips));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->Collider->GetGameObject().Name(), "Pinned");

  // Passing false lifts the rule again. New chips are used at x = 10, away from the pair that
  // still overlaps at x = 0.
  Physics().IgnoreLayerCollision(kChips, kChips, false);
  GameObject& first = chip("First", Vec3(10.0f, 0.25f, 0.0f), false);
  GameObject& second = chip("Second", Vec3(10.0f, 2.0f, 0.0f), false);
  Step(80);
  EXPECT_NEAR(first.GetTransform().Position().y, 0.25f, 0.03f);
  // The second chip rests on top of the first: 0.5 for its height plus half its own, 0.75. Passing
  // through would have left it at 0.25.
  EXPECT_NEAR(second.GetTransform().Position().y, 0.75f, 0.05f) << "the layer meets itself again";
}

TEST_F(PhysicsTest, StillBodiesFallAsleepAndAPushWakesThem) {
  Floor();
  GameObject& o = Object("Crate", Vec3(0.0f, 0.5f, 0.0f));
  Box(o);
  Rigidbody& rb = Body(o);
  Step(200);
  EXPECT_TRUE(rb.IsSleeping());
  EXPECT_EQ(Physics().GetStats().AwakeBodies, 0);
  // The push wakes the body during the call, before any step. At 5 m/s, five steps lift it about
  // 0.44, so 0.6 is passed easily.
  rb.AddForce(Vec3(0.0f, 5.0f, 0.0f), ForceMode::VelocityChange);
  EXPECT_FALSE(rb.IsSleeping());
  Step(5);
  EXPECT_GT(o.GetTransform().Position().y, 0.6f);
}

TEST_F(PhysicsTest, ASleepingStackDropsItsPairsAndFindsThemAgainWhenPushed) {
  Floor();
  GameObject& bottom = Object("Bottom", Vec3(0.0f, 0.5f, 0.0f));
  Box(bottom);
  Rigidbody& low = Body(bottom);
  GameObject& top = Object("Top", Vec3(0.0f, 1.5f, 0.0f));
  Box(top);
  Rigidbody& high = Body(top);
  Step(200);
  ASSERT_TRUE(low.IsSleeping());
  ASSERT_TRUE(high.IsSleeping());
  EXPECT_EQ(Physics().GetStats().Pairs, 0) << "asleep on each other and on the floor: no pair is walked";
  // A push on the bottom box wakes it; its pairs come back, and the top one rides along
  // instead of hanging in the air.
  low.AddForce(Vec3(0.0f, 4.0f, 0.0f), ForceMode::VelocityChange);
  Step(1);
  // At least two pairs must be back after one step: floor with bottom box, and bottom box with top
  // box.
  EXPECT_GE(Physics().GetStats().Pairs, 2);
  Step(5);
  EXPECT_FALSE(high.IsSleeping());
  EXPECT_GT(top.GetTransform().Position().y, 1.6f);
  // Centres of stacked unit boxes are 1 apart, so this allows an overlap of no more than 0.05
  // while the lower box pushes the upper one up.
  EXPECT_GT(top.GetTransform().Position().y - bottom.GetTransform().Position().y, 0.95f) << "the boxes passed into each other";
  Step(200);
  EXPECT_NEAR(bottom.GetTransform().Position().y, 0.5f, 0.05f);
  EXPECT_NEAR(top.GetTransform().Position().y, 1.5f, 0.05f);

  // Woken where it rests, the top box has its contact back at once: it does not sink.
  ASSERT_TRUE(high.IsSleeping());
  high.WakeUp();
  // Checked after every step because a late contact would show at once: in free fall the box would
  // be 0.012 down after only two steps, already beyond the tolerance.
  for (int i = 0; i < 20; ++i) {
    Step(1);
    EXPECT_NEAR(top.GetTransform().Position().y, 1.5f, 0.01f) << "step " << i;
  }
}

TEST_F(PhysicsTest, RagdollLinksHoldTogetherWhileTheyFall) {
  // Three bones hanging down from a world anchor, each linked to the one above.
  std::vector<GameObject*> bones;
  Transform* parent = nullptr;
  for (int i = 0; i < 3; ++i) {
    GameObject& bone = Object("Bone" + std::to_string(i), Vec3(0.0f, 10.0f - static_cast<float>(i), 0.0f), parent);
    auto& capsule = bone.AddComponent<CapsuleCollider>();
    capsule.SetRadius(0.15f);
    capsule.SetHeight(0.8f);
    // The capsule reaches from 0.1 to 0.9 below the bone's pivot. The transform therefore sits at
    // the joint, and neighbouring capsules keep a gap of 0.2 when the chain hangs straight.
    capsule.SetCenter(Vec3(0.0f, -0.5f, 0.0f));
    Body(bone);
    parent = &bone.GetTransform();
    bones.push_back(&bone);
  }
  bones[0]->AddComponent<FixedJoint>();  // to the world, at the top bone's pivot
  for (int i = 1; i < 3; ++i) {
    auto& joint = bones[static_cast<size_t>(i)]->AddComponent<CharacterJoint>();
    // Each bone is tied to the body above it. The top bone's joint sets no connected body, which
    // is what ties it to the world.
    joint.ConnectedBody = Handle<Rigidbody>(bones[static_cast<size_t>(i - 1)]->GetComponent<Rigidbody>());
    joint.Axis = Vec3(0.0f, 1.0f, 0.0f);
    joint.SwingAxis = Vec3(1.0f, 0.0f, 0.0f);
  }
  // A sideways push on the lowest bone makes the chain swing, so the links are tested under load
  // and not just while hanging still.
  bones[2]->GetComponent<Rigidbody>()->AddForce(Vec3(3.0f, 0.0f, 0.0f), ForceMode::Impulse);
  Step(100);
  EXPECT_NEAR(glm::length(bones[0]->GetTransform().Position() - Vec3(0.0f, 10.0f, 0.0f)), 0.0f, 0.02f);
  for (int i = 1; i < 3; ++i) {
    // Bone pivots start 1 apart, and that distance must survive two seconds of swinging, whatever
    // the angles between the bones are.
    const float link = glm::length(bones[static_cast<size_t>(i)]->GetTransform().Position() -
                                   bones[static_cast<size_t>(i - 1)]->GetTransform().Position());
    EXPECT_NEAR(link, 1.0f, 0.05f) << "bone " << i;
  }
  EXPECT_LT(bones[2]->GetTransform().Position().y, 9.0f);
}

TEST_F(PhysicsTest, HingeTurnsAboutItsAxisOnly) {
  GameObject& door = Object("Door", Vec3(0.5f, 1.0f, 0.0f));
  Box(door, Vec3(1.0f, 2.0f, 0.1f));
  Rigidbody& rb = Body(door);
  rb.SetUseGravity(false);
  auto& hinge = door.AddComponent<HingeJoint>();
  // The anchor is in the door's own space: half a width to the left of its centre at x = 0.5 is
  // the world point (0, 1, 0), the left edge.
  hinge.Anchor = Vec3(-0.5f, 0.0f, 0.0f);
  hinge.Axis = Vec3(0.0f, 1.0f, 0.0f);
  // The push acts at a world point on the free edge, 1 away from the hinge, where it has the most
  // leverage to turn the door.
  rb.AddForceAtPosition(Vec3(0.0f, 0.0f, 2.0f), Vec3(1.0f, 1.0f, 0.0f), ForceMode::Impulse);
  Step(20);
  const Vec3 up = door.GetTransform().Up();
  EXPECT_NEAR(up.y, 1.0f, 1e-2f) << "no tilt off the hinge axis";
  // Turning about y moves the door's forward axis into x; the sign depends on the direction of the
  // swing, so only the size is checked.
  EXPECT_GT(std::fabs(door.GetTransform().Forward().x), 0.1f) << "it swung";
  const Vec3 hingePoint = door.GetTransform().TransformPoint(Vec3(-0.5f, 0.0f, 0.0f));
  // The anchor point, carried along by the door's transform, must still be where it started, so
  // the door turned about its edge and did not drift away.
  EXPECT_NEAR(glm::length(hingePoint - Vec3(0.0f, 1.0f, 0.0f)), 0.0f, 0.02f);
}

}  // namespace
}  // namespace tb::test
