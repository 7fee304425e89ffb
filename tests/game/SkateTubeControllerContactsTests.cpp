// What the rider's triggers and contacts do: fail volumes, the finish, gates met by the body,
// limit volumes, meetings with AI riders and the creature, and the fall into the ragdoll.

#include "SkateRiderRig.h"

#include "game/core/Progression.h"
#include "physics/Collision.h"
#include "game/skate/AISkateController.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"

#include "VecExpect.h"

namespace tb::test {
namespace {

// The tests feed the rider in two ways. Some place a volume on the track and step frames until
// physics reports the meeting. The others call OnTriggerEnter or OnContactEnter directly with
// objects that stand far off, so what the handler did can be checked before a frame runs.
class SkateContactsTest : public SkateRiderTest {
 protected:
  SkateContactsTest() {
    // Saved in the constructor, before a test body can call Build; the 3 is the level the tests
    // expect in Failed and Completed events.
    SaveData::Progression saved;
    saved.CurrentLevel = 3;
    SaveData::Progression::Save(saved);
  }

  /// A limit volume as the levels build it: the component on a kinematic body, the trigger
  /// on its child.
  struct Limit {
    // Both point into the current World, so a Limit must not be kept past the next Build, which
    // replaces that World.
    LimitsTriggerComponent* Component;
    BoxCollider* Trigger;
  };
  // The trigger stands at z = 500, past the end of the 400-unit track, so the tests hand it to
  // OnTriggerEnter themselves. The other switches of the component keep their defaults; a test
  // sets them before that call.
  Limit LimitVolume(Vec2 limits) {
    GameObject& o = W().CreateObject("LimitTrigger");
    o.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& c = o.AddComponent<LimitsTriggerComponent>();
    c.Limits = limits;
    BoxCollider& trigger = Volume("Volume", "LimitTrigger", Vec3(0.0f, 0.0f, 500.0f), Vec3(2.0f), &o.GetTransform());
    return {&c, &trigger};
  }

  /// An AI rider's body (tagged Player) with its controller, far from the player.
  AISkateController& Ai(const std::string& name, Vec3 position) {
    // Start values such as StartSize or StartSizeRange are set after this returns and before the
    // next frame; the tests read the AI's number after that frame.
    GameObject& o = W().CreateObject(name);
    o.SetTag("Player");
    o.GetTransform().SetPosition(position);
    o.AddComponent<BoxCollider>();
    o.AddComponent<Rigidbody>().SetIsKinematic(true);
    return o.AddComponent<AISkateController>();
  }

  /// A contact as the physics world reports it to the rider, one point ahead of him.
  Collision ContactWith(GameObject& other) {
    Collision c;
    c.OtherObject = &other;
    // Scenery without a Rigidbody gives a contact with no body here, the case the Rock relies on.
    c.OtherRigidbody = other.GetComponent<Rigidbody>();
    c.OtherCollider = other.GetComponent<BoxCollider>();
    ContactPoint p;
    p.Point = rig->rider->GetTransform().Position() + Vec3(0.5f, 1.0f, 0.5f);
    c.Contacts.push_back(p);
    return c;
  }

  /// Rides on until a Failed or Completed event, for at most 3 seconds.
  bool RunUntilEvent() {
    // 150 frames of 0.02 s make the 3 seconds. The lists are looked at before each step, so an
    // event left from an earlier case would end the ride at once: clear them first.
    for (int i = 0; i < 150; ++i) {
      if (!events.Failed.empty() || !events.Completed.empty()) return true;
      Frames(1);
    }
    return false;
  }

  /// Turns the rider to `angle` degrees with a drag from the middle of the screen.
  void DragTo(float angle) {
    // A drag of the whole screen width is worth 100 degrees, so 45 moves the finger from 0.5 to
    // 0.95 and -45 to 0.05. Angles beyond 50 either way would leave the screen. The frame after
    // the press lets it register in the middle before the finger moves.
    Finger().PressAt(0.5f);
    Frames(1);
    Finger().MoveTo(0.5f + angle / 100.0f);
    Frames(2);
    Finger().Release();
    Frames(1);
  }
};

TEST(SkateGameUtils, FoldTakesOneTurnOffAnglesAbove180) {
  struct Case {
    float in, out;
  };
  // 180 itself stays, so the turn comes off strictly above it. 540 gives 180 by losing a single
  // turn, and -200 stays because nothing is added to low angles.
  for (const Case c : {Case{350, -10}, Case{180, 180}, Case{181, -179}, Case{-200, -200}, Case{540, 180}, Case{45, 45}}) {
    EXPECT_FLOAT_EQ(GameUtils::FoldAngle(c.in), c.out) << c.in;
  }
}

TEST(SkateGameUtils, RagdollTakesTheModelsPoseBoneByBoneByIndex) {
  World world;
  auto make = [&](const std::string& name, Transform* parent) -> Transform& { return world.CreateObject(name, parent).GetTransform(); };
  Transform& model = make("Armature", nullptr);
  Transform& hips = make("Hips", &model);
  Transform& prop = make("Prop", &model);  // no counterpart in the ragdoll
  Transform& spine = make("Spine", &hips);
  Transform& ragdoll = make("Ragdoll", nullptr);
  Transform& ragHips = make("Hips", &ragdoll);
  Transform& ragSpine = make("Spine", &ragHips);
  model.SetLocalPosition({1, 2, 3});
  hips.SetLocalPosition({0, 1, 0});
  hips.SetLocalEulerAngles({10, 20, 30});
  prop.SetLocalPosition({9, 9, 9});
  spine.SetLocalEulerAngles({0, 0, 45});

  // Bones are paired by their place among the children: Hips is child 0 on both sides, while Prop
  // is child 1, where the ragdoll has nothing. The roots' own local pose is copied too.
  GameUtils::ConfigureRagdollPosition(model, ragdoll);
  ExpectVecNear(ragdoll.LocalPosition(), {1, 2, 3});
  ExpectVecNear(ragHips.LocalPosition(), {0, 1, 0});
  ExpectVecNear(ragHips.LocalEulerAngles(), {10, 20, 30}, 1e-3f);
  ExpectVecNear(ragSpine.LocalEulerAngles(), {0, 0, 45}, 1e-3f);
  // Prop was passed over, not added to the ragdoll.
  EXPECT_EQ(ragdoll.ChildCount(), 1);
}

TEST_F(SkateContactsTest, FailBreaksTheRiderOnceAndReportsTheFailureLater) {
  struct Case {
    bool fall, completed;
    float up;
  };
  // Without a fall the bones are thrown up at about 50, with one at about 10. The third case
  // differs from the second in the completed flag, which silences the report but not the break.
  for (const Case c : {Case{false, false, 50.0f}, Case{true, false, 10.0f}, Case{true, true, 10.0f}}) {
    SCOPED_TRACE(testing::Message() << "fall " << c.fall << " completed " << c.completed);
    Build();
    // The event lists belong to the fixture and outlive Build, so each case empties them.
    events.Failed.clear();
    Player().Fail(c.fall, c.completed);
    // The arguments differ from the first call's on purpose: in the third case, a second call that
    // took effect would throw the bones at 50 instead of 10 and report a failure.
    Player().Fail(false, false);  // a second failure changes nothing
    EXPECT_TRUE(Player().HasFailed());
    EXPECT_FALSE(Player().IsTubeMovementEnabled());
    EXPECT_FALSE(rig->model->GetGameObject().ActiveSelf());
    EXPECT_TRUE(rig->ragdoll->GetGameObject().ActiveSelf());
    // Ragdoll and board become roots, so they no longer move with the rider they hung on.
    EXPECT_EQ(rig->ragdoll->Parent(), nullptr);
    EXPECT_EQ(rig->board->Parent(), nullptr);
    ASSERT_NE(rig->board->GetGameObject().GetComponent<Rigidbody>(), nullptr) << "the board gets a body of its own";

    // The speeds are read after a single step, while they are still close to the launch values;
    // the track is level here, so along the spline means +z.
    Frames(1);
    for (Rigidbody* bone : rig->ragdoll->GetGameObject().GetComponentsInChildren<Rigidbody>()) {
      EXPECT_NEAR(bone->Velocity().y, c.up, 1.0f) << "thrown up";
      EXPECT_NEAR(bone->Velocity().z, 40.0f, 2.5f) << "and along the spline";
    }
    EXPECT_GT(rig->board->GetGameObject().GetComponent<Rigidbody>()->Velocity().z, 9.0f);

    // With the frame above, this stops 2.42 s after the failure, and the next wait reaches 2.62 s.
    // The report has to fall between the two, so changing the delay means changing these waits.
    Seconds(2.4f);
    EXPECT_TRUE(events.Failed.empty());
    Seconds(0.2f);
    if (c.completed) {
      EXPECT_TRUE(events.Failed.empty()) << "a won level reports no failure";
    } else {
      EXPECT_EQ(events.Failed, std::vector<int>{3});
    }
  }
}

TEST_F(SkateContactsTest, TheCameraWatchesTheCrashUntilTheFailureIsReported) {
  // The angle between the camera's view and a point, in degrees.
  auto offView = [](const Transform& camera, Vec3 point) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp prevents that.
    return glm::degrees(std::acos(std::clamp(glm::dot(camera.Forward(), glm::normalize(point - camera.Position())), -1.0f, 1.0f)));
  };
  // The mean position of the ragdoll's bodies, Hips and Spine in this rig, so one limb swinging
  // out does not stand for the whole rider.
  auto riderCentre = [&] {
    Vec3 sum(0.0f);
    int n = 0;
    for (Rigidbody* bone : rig->ragdoll->GetGameObject().GetComponentsInChildren<Rigidbody>()) {
      sum += bone->GetTransform().Position();
      ++n;
    }
    return sum / static_cast<float>(n);
  };
  for (const bool completed : {false, true}) {
    SCOPED_TRACE(completed ? "after the level was won" : "a crash");
    Build();
    events.Crashed.clear();
    // As the rider's template hangs it: on the follower, behind and above.
    Transform& camera = rig->splineCamera->GetTransform();
    camera.SetParent(rig->follower, false);
    camera.SetLocalPosition({0.0f, 1.9f, -13.0f});
    // The tube's floor and roof around the rider, so that what he throws stays in it, and the
    // board's box, as the template gives it.
    const Vec3 feet = rig->rider->GetTransform().Position();
    // Volume makes triggers, so the flag is turned off to make these solid. Each is 1000 long and
    // centred 400 ahead, reaching from 100 behind the rider to 900 in front. The gap between them
    // runs from 1.5 below his position to 6.5 above it.
    Volume("Floor", "Untagged", feet + Vec3(0.0f, -2.0f, 400.0f), Vec3(40.0f, 1.0f, 1000.0f)).SetIsTrigger(false);
    Volume("Roof", "Untagged", feet + Vec3(0.0f, 7.0f, 400.0f), Vec3(40.0f, 1.0f, 1000.0f)).SetIsTrigger(false);
    rig->board->GetGameObject().AddComponent<BoxCollider>().SetSize({0.6f, 0.2f, 1.6f});
    Frames(2);
    // Taken after the two frames and right before Fail, since riding moves the follower and the
    // camera hung on it.
    const Vec3 start = camera.Position();
    const Vec3 at = rig->rider->GetTransform().Position();
    Player().Fail(false, completed);
    if (completed) {
      EXPECT_TRUE(events.Crashed.empty()) << "the launched rider hitting the creature is no crash";
      Seconds(2.0f);
      // The camera neither chases the pieces nor rides on, as the follower it hangs on has
      // stopped.
      ExpectVecNear(camera.Position(), start, 1e-3f);
      continue;
    }
    // No frame has run since Fail, so the crash is announced within the call itself, unlike the
    // delayed failure.
    ASSERT_EQ(events.Crashed.size(), 1u);
    ExpectVecNear(events.Crashed[0], at, 1e-3f);
    // The rider flies 40 units a second down the track: without the camera he would be gone.
    for (int i = 0; i < 5; ++i) {
      // Five waits of 0.45 s end near 2.25 s, before the failure report is due, which is why
      // Failed must still be empty after the loop.
      Seconds(0.45f);
      EXPECT_LT(offView(camera, riderCentre()), 30.0f) << "rider, at " << i;
      EXPECT_LT(offView(camera, rig->board->Position()), 30.0f) << "board, at " << i;
    }
    EXPECT_GT(camera.Position().z - start.z, 5.0f) << "the camera went after them";
    EXPECT_TRUE(events.Failed.empty());
  }
}

TEST_F(SkateContactsTest, VolumesOnTheTrackFailOrFinishTheRunAtOnce) {
  struct Case {
    const char* tag;
    bool fails;
  };
  for (const Case c : {Case{"Fail", true}, Case{"Finish", false}}) {
    SCOPED_TRACE(c.tag);
    Build();
    events.Failed.clear();
    events.Completed.clear();
    events.Crashed.clear();
    const float z = rig->rider->GetTransform().Position().z + 5.0f;
    // Centred at the rider's own height and 5 units ahead of him, so he rides into it and physics
    // makes the call, not the test.
    Volume("Volume", c.tag, Vec3(0.0f, -3.5f, z), Vec3(6.0f, 6.0f, 1.0f));
    ASSERT_TRUE(RunUntilEvent());
    EXPECT_EQ(events.Failed, c.fails ? std::vector<int>{3} : std::vector<int>{});
    EXPECT_EQ(events.Completed, c.fails ? std::vector<int>{} : std::vector<int>{3});
    EXPECT_EQ(log.Count("Finish"), c.fails ? 0 : 1);
    EXPECT_FALSE(Player().HasFailed()) << "a fail volume leaves the rider standing";
    EXPECT_EQ(events.Crashed.size(), c.fails ? 1u : 0u) << "the hit is marked where it happens";
    EXPECT_TRUE(rig->model->GetGameObject().ActiveSelf());
    // Long enough for a delayed second report to show up; the run must end with exactly one event.
    Seconds(3.0f);
    EXPECT_EQ(events.Failed.size() + events.Completed.size(), 1u);
    // Build does not renew the log, so the next case's count would otherwise include these lines.
    log.Clear();
  }
}

TEST_F(SkateContactsTest, TwoGatesOfOnePieceMetTogetherApplyOnce) {
  Build({.Use2048 = true});
  const float z = rig->rider->GetTransform().Position().z + 3.0f;
  Transform& piece = W().CreateObject("GatePiece").GetTransform();
  // The gates span x from -1.1 to -0.1 and from 0.1 to 1.1. The rider's box is 1 wide, from -0.5
  // to 0.5, so he touches both at the same z.
  for (float x : {-0.6f, 0.6f}) {
    BoxCollider& gate = Volume("Gate", "Gate", Vec3(x, -3.5f, z), Vec3(1.0f, 6.0f, 0.5f), &piece);
    gate.GetGameObject().AddComponent<GateComponent>().Addition = 1;
  }
  Seconds(1.0f);
  // The number is the exponent, so one gate gives 1 and the label shows 2 to the power 1. Had both
  // gates counted, it would be 2 and "4".
  EXPECT_EQ(Player().GetNumber(), 1);
  EXPECT_EQ(rig->label->GetText(), "2");
  EXPECT_EQ(W().Find("GatePiece"), nullptr);
}

TEST_F(SkateContactsTest, ALimitVolumeActsOnceAndSnapsAnAngleOutsideItsLimits) {
  struct Case {
    float angle;
    float after;
  };
  // With limits of -20 to 20, an angle of 45 goes to 0 and not to the nearer limit 20, while 10
  // lies inside and is kept.
  for (const Case c : {Case{45.0f, 0.0f}, Case{-45.0f, 0.0f}, Case{10.0f, 10.0f}}) {
    SCOPED_TRACE(c.angle);
    Build();
    DragTo(c.angle);
    ASSERT_NEAR(Player().GetRotation(), c.angle, 1e-3f);
    const Limit limit = LimitVolume({-20.0f, 20.0f});
    Player().OnTriggerEnter(*limit.Trigger);
    EXPECT_TRUE(limit.Component->Triggered());
    EXPECT_EQ(Player().RotationLimits, Vec2(-20.0f, 20.0f));
    EXPECT_NEAR(Player().GetRotation(), c.after, 1e-3f);
    // Folded because an angle a hair below 0 may be read back as nearly 360.
    EXPECT_NEAR(GameUtils::FoldAngle(rig->rotator->LocalEulerAngles().z), c.after, 1e-3f) << "at once, no tween";

    // Met again, the volume does nothing.
    Player().RotationLimits = {-80.0f, 80.0f};
    Player().OnTriggerEnter(*limit.Trigger);
    EXPECT_EQ(Player().RotationLimits, Vec2(-80.0f, 80.0f));
  }
}

TEST_F(SkateContactsTest, ALimitVolumeSwitchesSplinesWakesAisAndHandsOverToTheRails) {
  Build({.WithRails = true});
  GameObject& railsTrack = W().CreateObject("Rails");
  auto& railsSpline = railsTrack.AddComponent<SplineComponent>();
  railsSpline.SetPoints({{{0, 0, 0}}, {{0, 0, 100}}});
  AISkateController& woken = Ai("WokenAi", {0, 0, 300});
  AISkateController& sleeper = Ai("SleepingAi", {0, 0, 320});
  // Kept to show that an AI missing from ActivateSkaters is left as it was.
  const float sleeperDistance = sleeper.ActivationDistance;
  // 30 lies inside the new limits of -85 to 85, so the rotation of 0 checked below comes from
  // entering the rails, not from a snap to the limits.
  DragTo(30.0f);

  const Limit limit = LimitVolume({-85.0f, 85.0f});
  limit.Component->RailsSwitch = true;
  limit.Component->SwithcSpline = &railsSpline;
  limit.Component->RailsEnter = true;
  limit.Component->activateAI = true;
  limit.Component->ActivateSkaters = {&woken.GetGameObject()};
  Player().OnTriggerEnter(*limit.Trigger);

  EXPECT_TRUE(log.Contains("Enter Activate AI"));
  EXPECT_FLOAT_EQ(woken.ActivationDistance, 30000.0f);
  EXPECT_FLOAT_EQ(sleeper.ActivationDistance, sleeperDistance);
  EXPECT_EQ(Player().TubeSpline.Get(), &railsSpline) << "the rails start on the new spline";
  EXPECT_FALSE(Player().IsTubeMovementEnabled()) << "the rails controller drives now";
  EXPECT_FLOAT_EQ(Player().GetRotation(), 0.0f);
  EXPECT_EQ(Player().RotationLimits, Vec2(-85.0f, 85.0f));

  // While the rails drive, the tube's triggers are not his to handle.
  events.Completed.clear();
  Player().OnTriggerEnter(Volume("End", "Finish", Vec3(0.0f, 0.0f, 900.0f), Vec3(1.0f)));
  EXPECT_TRUE(events.Completed.empty());
}

TEST_F(SkateContactsTest, ARailsEntryWithoutARailsControllerKeepsTheRiderOnTheTube) {
  Build();
  const Limit limit = LimitVolume({-80.0f, 80.0f});
  limit.Component->RailsEnter = true;
  Player().OnTriggerEnter(*limit.Trigger);
  EXPECT_TRUE(log.Contains("SkateTubeController: a RailsEnter trigger needs a SkateRailsController on the rider", LogLevel::Error));
  EXPECT_TRUE(Player().IsTubeMovementEnabled());
}

TEST_F(SkateContactsTest, AnAiAdjustVolumeLeavesTheLimitsAlone) {
  Build();
  // 30 degrees is outside these limits, so an ordinary limit volume would set them and snap the
  // rider to 0. With AIAdjustTrigger, the -80 to 80 he started with and his angle both stay.
  const Limit limit = LimitVolume({-5.0f, 5.0f});
  limit.Component->AIAdjustTrigger = true;
  DragTo(30.0f);
  Player().OnTriggerEnter(*limit.Trigger);
  EXPECT_TRUE(limit.Component->Triggered());
  EXPECT_EQ(Player().RotationLimits, Vec2(-80.0f, 80.0f));
  EXPECT_NEAR(Player().GetRotation(), 30.0f, 1e-3f);
}

TEST_F(SkateContactsTest, SizeModeMeetingsGoToTheBiggerRiderWithTiesToThePlayer) {
  struct Case {
    int riderMinusAi;
    bool riderWins;
  };
  for (const Case c : {Case{0, true}, Case{20, true}, Case{-20, false}}) {
    SCOPED_TRACE(c.riderMinusAi);
    Build({.UseSkaterSize = true});
    AISkateController& ai = Ai("Ai", {0, 0, 300});
    // Equal ends leave no room for chance: a size of 1.5 gives the number 150.
    ai.StartSizeRange = {1.5f, 1.5f};
    Frames(1);
    const int aiNumber = ai.GetNumber();
    // Grows him by the difference from his current number, which puts him at 150, 170 or 130
    // against the AI's 150.
    Player().GrowPlayer(aiNumber + c.riderMinusAi - Player().GetNumber(), false);
    const int before = Player().GetNumber();
    log.Clear();

    Player().OnContactEnter(ContactWith(ai.GetGameObject()));
    EXPECT_EQ(log.Count("AI is bigger"), c.riderWins ? 0 : 1);
    // The winner adds the AI's whole number: a tie at 150 ends at 300, and 170 ends at 320. A
    // losing rider keeps his 130.
    EXPECT_EQ(Player().GetNumber(), c.riderWins ? before + aiNumber : before);
    EXPECT_FALSE(Player().HasFailed()) << "a bigger AI does the player no harm";
    EXPECT_EQ(aiNumber, 150);
    EXPECT_EQ(ai.IsEnabled(), !c.riderWins) << "the loser falls";
  }
}

TEST_F(SkateContactsTest, In2048OnlyEqualExponentsMerge) {
  struct Case {
    int riderSteps;  // the rider's exponent; the AI stays at 0
    int after;
  };
  // Both cases end at 1, one by merging 0 with 0 and the other by staying at 1, so the number
  // alone cannot tell them apart; the AI's fate below does.
  for (const Case c : {Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(c.riderSteps);
    Build({.Use2048 = true});
    AISkateController& ai = Ai("Ai", {0, 0, 300});
    ai.StartSize = 0;
    Frames(1);
    ASSERT_EQ(ai.GetNumber(), 0);
    for (int i = 0; i < c.riderSteps; ++i) Player().Handle2048(1, false);
    // The handle turns false once the object is gone, where a plain reference would dangle. The
    // frame before the check lets the removal take place.
    const Handle<GameObject> aiObject(&ai.GetGameObject());
    Player().OnContactEnter(ContactWith(ai.GetGameObject()));
    EXPECT_EQ(Player().GetNumber(), c.after);
    Frames(1);
    EXPECT_EQ(static_cast<bool>(aiObject), c.riderSteps != 0) << "a merged AI is removed; a different one falls";
  }
}

TEST_F(SkateContactsTest, TheBoardOnlyModeGrowsTheBoardOnEveryAiMet) {
  // Neither UseSkaterSize nor Use2048 is set, which selects this mode.
  Build();
  AISkateController& ai = Ai("Ai", {0, 0, 300});
  Frames(1);
  Player().OnContactEnter(ContactWith(ai.GetGameObject()));
  // The growth is spread over time, so the scale is read after it has finished.
  Seconds(0.6f);
  EXPECT_NEAR(rig->board->LocalScale().z, 1.9f, 1e-5f);
}

TEST_F(SkateContactsTest, OnlyAiRidersCountAsRidersMet) {
  Build();
  GameObject& stranger = W().CreateObject("Stranger");
  // Tag, box and body match those of an AI rider; the one thing lacking is the AISkateController.
  stranger.SetTag("Player");
  stranger.AddComponent<BoxCollider>();
  stranger.AddComponent<Rigidbody>().SetIsKinematic(true);
  GameObject& rock = W().CreateObject("Rock");
  rock.AddComponent<BoxCollider>();  // static scenery has no body
  Player().OnContactEnter(ContactWith(stranger));
  Player().OnContactEnter(ContactWith(rock));
  // The same wait as in the board growth test, so growth started by mistake would be visible.
  Seconds(0.6f);
  EXPECT_FLOAT_EQ(rig->board->LocalScale().z, 1.0f);
}

TEST_F(SkateContactsTest, TheLaunchedRiderBreaksOnTheCreatureWithoutAFailure) {
  Build();
  // This trigger takes the rider off the tube; the follower must then hold its place over the next
  // frames.
  Player().OnTriggerEnter(Volume("LAUNCH", "VoxelFinishTriggers", Vec3(0.0f, 0.0f, 500.0f), Vec3(1.0f)));
  EXPECT_FALSE(Player().IsTubeMovementEnabled());
  const Vec3 stopped = rig->follower->Position();
  Frames(5);
  ExpectVecNear(rig->follower->Position(), stopped);

  GameObject& voxel = W().CreateObject("Voxel");
  voxel.SetTag("Voxel");
  voxel.AddComponent<BoxCollider>();
  voxel.AddComponent<Rigidbody>();
  events.Failed.clear();
  Player().OnContactEnter(ContactWith(voxel));
  EXPECT_TRUE(Player().HasFailed());
  EXPECT_TRUE(rig->ragdoll->GetGameObject().ActiveSelf());
  // Longer than the 2.62 s within which an ordinary failure is reported.
  Seconds(3.0f);
  EXPECT_TRUE(events.Failed.empty());
}

}  // namespace
}  // namespace tb::test

namespace tb::test {
namespace {

TEST_F(SkateContactsTest, AnAiAdjustVolumeGrowsOnlyTheAisWellAhead) {
  Build({.Use2048 = true});
  // The track is 400 long, so 176 is 44 % and 184 is 46 %. With the player at 40 %, an AI 4 points
  // ahead is left alone and one 6 points ahead grows: the needed lead lies between.
  AISkateController& near = Ai("NearAi", {0.0f, -3.5f, 176.0f});  // 44 % of the track
  AISkateController& ahead = Ai("AheadAi", {0.0f, -3.5f, 184.0f});  // 46 %
  Frames(1);
  for (int i = 0; i < 3; ++i) Player().Handle2048(1, false);
  // Lets size changes already under way settle before the near AI's scale is noted.
  Seconds(0.5f);
  const float nearScale = near.GetTransform().LocalScale().x;
  // Set right before the trigger call with no frame between, because riding would carry the
  // follower on from 160 and change both leads.
  rig->follower->SetPosition({0.0f, 0.0f, 160.0f});  // the player at 40 %
  const Limit limit = LimitVolume({-5.0f, 5.0f});
  limit.Component->AIAdjustTrigger = true;
  Player().OnTriggerEnter(*limit.Trigger);
  Seconds(0.5f);
  EXPECT_FLOAT_EQ(near.GetTransform().LocalScale().x, nearScale);
  EXPECT_NEAR(ahead.GetTransform().LocalScale().x, 1.1f, 1e-4f) << "the player's 3 plus its own 0";
}

}  // namespace
}  // namespace tb::test
