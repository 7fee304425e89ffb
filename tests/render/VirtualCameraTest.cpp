/*
 * Steps a headless world frame by frame and checks which virtual camera rig is live and what the
 * main camera shows as a result. The fixture holds the world, a runner bound to it and a tagged
 * main camera. Each test creates rigs, changes their state, runs frames and then compares the
 * camera's pose and field of view with the rig's. State changes are read back only after a frame
 * has run, because that is when the brain picks a rig and moves the camera. Rigs made by the
 * helper have a zero blend time and so cut; the blend test sets its own.
 */
#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/World.h"
#include "render/CameraBrain.h"
#include "render/VirtualCamera.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tb {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}
// A quaternion and its negation are the same rotation, so the sign of the dot product is dropped.
// For unit quaternions the dot is the cosine of half the angle between them, so 0.99999 accepts
// about half a degree.
void ExpectSameRotation(Quat a, Quat b) { EXPECT_GT(std::abs(glm::dot(a, b)), 0.99999f); }

struct VirtualCameraTest : testing::Test {
  // Declared first because the runner, the object and the camera below are initialised from it, in
  // declaration order.
  World world;
  HeadlessRunner run{world};
  GameObject& mainObject = world.CreateObject("Main Camera");
  Camera& main = mainObject.AddComponent<Camera>();

  VirtualCameraTest() { mainObject.SetTag("MainCamera"); }

  VirtualCamera& Rig(const std::string& name, int priority, Vec3 position, Vec3 euler, float fov, bool active = true) {
    GameObject& o = world.CreateObject(name);
    // The active state is set before the rig component is added, so a rig made with active false
    // never sits on an active object before its test switches it on.
    o.SetActive(active);
    o.GetTransform().SetPositionAndRotation(position, Euler(euler));
    VirtualCamera& rig = o.AddComponent<VirtualCamera>();
    rig.Priority = priority;
    rig.FieldOfView = fov;
    rig.BlendTime = 0.0f;
    return rig;
  }
  CameraBrain& Brain() { return world.Service<CameraBrain>(); }
  // Holds only once no blend is running, since during a blend the camera stands between two rigs.
  void ExpectMainAt(const VirtualCamera& rig) {
    ExpectNear(mainObject.GetTransform().Position(), rig.GetTransform().Position());
    ExpectSameRotation(mainObject.GetTransform().Rotation(), rig.GetTransform().Rotation());
    EXPECT_FLOAT_EQ(main.FieldOfView, rig.FieldOfView);
  }
};

// The steps share one world and build on each other, so their order matters: every expected rig
// follows from the activations made in the steps before it.
TEST_F(VirtualCameraTest, ActivationAndPriorityChooseTheRigThatDrivesTheMainCamera) {
  VirtualCamera& follow = Rig("SplineCamera", 10, {0, 3, -6}, {15, 0, 0}, 60);
  VirtualCamera& air = Rig("AirCamera", 10, {0, 8, -10}, {35, 0, 0}, 70, false);
  VirtualCamera& end = Rig("EndCam", 20, {5, 4, 30}, {10, 200, 0}, 45, false);
  struct Step {
    const char* Name;
    std::function<void()> Do;
    VirtualCamera* Live;
  };
  const Step steps[] = {
      {"the scene starts on the only active rig", [] {}, &follow},
      {"a rig of equal priority switched on takes over", [&] { air.GetGameObject().SetActive(true); }, &air},
      {"a higher priority wins", [&] { end.GetGameObject().SetActive(true); }, &end},
      {"switching on an equal lower rig changes nothing", [&] {
         // Toggles the lower rig both within one frame and with a whole frame spent off. The 20 of
         // the end rig must beat its 10 either way. This also makes it the latest activated of the
         // two rigs at 10, which is why the next step expects it and not the air rig.
         follow.GetGameObject().SetActive(false);
         follow.GetGameObject().SetActive(true);
         run.Frames(1);
         follow.GetGameObject().SetActive(false);
         run.Frames(1);
         follow.GetGameObject().SetActive(true);
       }, &end},
      {"the higher one off: the latest activated of the rest", [&] { end.GetGameObject().SetActive(false); }, &follow},
      {"a disabled rig does not count", [&] { follow.SetEnabled(false); }, &air},
      {"re-enabled, it is activated anew", [&] { follow.SetEnabled(true); }, &follow},
      {"a live rig destroyed hands over", [&] { world.Destroy(follow.GetGameObject()); }, &air},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Do();
    run.Frames(1);
    // An assertion that stops the test, since the later steps make no sense once one has gone
    // wrong.
    ASSERT_EQ(Brain().LiveRig(), s.Live);
    EXPECT_TRUE(s.Live->IsLive());
    ExpectMainAt(*s.Live);
  }
}

TEST_F(VirtualCameraTest, TurningTheLiveRigTurnsTheMainCamera) {
  VirtualCamera& rig = Rig("SplineCamera", 10, {0, 3, -6}, {15, 0, 0}, 60);
  run.Frames(1);
  // The game turns its rig in the late update (the follower's rotation, then its own pitch).
  rig.GetTransform().SetRotation(Euler(0, 90, 0));
  // The yaw is read back from the rotation just set and kept, so these two calls must stay in this
  // order. The rig ends at pitch 15 and yaw 90.
  rig.GetTransform().SetLocalEulerAngles({15, rig.GetTransform().LocalEulerAngles().y, 0});
  rig.FieldOfView = 72.0f;
  run.Frames(1);
  ExpectMainAt(rig);
  EXPECT_NEAR(mainObject.GetTransform().LocalEulerAngles().x, 15.0f, 1e-3f);
}

TEST_F(VirtualCameraTest, NoLiveRigLeavesTheMainCameraAlone) {
  mainObject.GetTransform().SetPositionAndRotation({1, 2, 3}, Euler(20, 0, 0));
  main.FieldOfView = 55.0f;
  VirtualCamera& rig = Rig("EndCam", 10, {9, 9, 9}, {0, 0, 0}, 40, false);
  // The only rig is inactive, so the pose and the field of view set by hand above must survive
  // both frames.
  run.Frames(2);
  EXPECT_EQ(Brain().LiveRig(), nullptr);
  ExpectNear(mainObject.GetTransform().Position(), {1, 2, 3});
  EXPECT_FLOAT_EQ(main.FieldOfView, 55.0f);
  EXPECT_FALSE(rig.IsLive());
}

TEST_F(VirtualCameraTest, ASwitchBlendsOverTheIncomingRigsBlendTime) {
  VirtualCamera& from = Rig("SplineCamera", 10, {0, 0, 0}, {0, 0, 0}, 60);
  VirtualCamera& to = Rig("CannonCam", 10, {10, 0, 0}, {0, 90, 0}, 40, false);
  // Set on the incoming rig only; the outgoing one keeps the helper's zero.
  to.BlendTime = 1.0f;
  run.Frames(1);
  ExpectMainAt(from);  // the first rig cuts in

  to.GetGameObject().SetActive(true);
  run.Frames(1);  // the switch: still at the old view
  EXPECT_TRUE(Brain().IsBlending());
  ExpectNear(mainObject.GetTransform().Position(), {0, 0, 0});
  run.Frames(30);  // half way, eased: exactly the middle
  ExpectNear(mainObject.GetTransform().Position(), {5, 0, 0}, 1e-3f);
  // The middle of 60 and 40; likewise the yaw below is the middle of 0 and 90.
  EXPECT_NEAR(main.FieldOfView, 50.0f, 1e-3f);
  EXPECT_NEAR(Yaw(mainObject.GetTransform().Rotation()), 45.0f, 1e-2f);
  // Together with the 30 above this makes 61 frames after the switch, one more than the 60 that
  // fill the one second blend.
  run.Frames(31);
  EXPECT_FALSE(Brain().IsBlending());
  ExpectMainAt(to);
  // Back to the first rig with no blend time set on it: a cut.
  to.GetGameObject().SetActive(false);
  run.Frames(1);
  ExpectMainAt(from);
}

TEST_F(VirtualCameraTest, ARigFollowsItsTargetInTheTargetsAxes) {
  GameObject& follower = world.CreateObject("TubeFollower");
  follower.GetTransform().SetPositionAndRotation({0, 0, 50}, Euler(0, 90, 0));  // the spline turns right
  VirtualCamera& rig = Rig("SplineCamera", 10, {0, 0, 0}, {0, 0, 0}, 60);
  rig.Follow = Handle<Transform>(&follower.GetTransform());
  rig.FollowOffset = {0, 2, -5};  // above and behind
  run.Frames(1);
  // A yaw of 90 turns the target's forward from +z to +x, so 5 behind becomes -5 on x, while 2 up
  // stays on y and z stays at the target's 50.
  ExpectNear(rig.GetTransform().Position(), {-5, 2, 50});
  ExpectNear(mainObject.GetTransform().Position(), {-5, 2, 50});

  // With damping the rig lags, closing the gap over time at any frame rate.
  rig.FollowDamping = 0.25f;
  follower.GetTransform().SetPosition({0, 0, 60});
  run.Frames(1);
  const float z = rig.GetTransform().Position().z;
  EXPECT_GT(z, 50.0f);
  EXPECT_LT(z, 60.0f);
  // Twelve times the damping value, long enough for the remaining gap to fall below the tolerance.
  run.Seconds(3.0f);
  ExpectNear(rig.GetTransform().Position(), {-5, 2, 60}, 1e-3f);

  rig.LookAt = Handle<Transform>(&follower.GetTransform());
  run.Frames(1);
  // The rig stands at (-5, 2, 60) and its target at (0, 0, 60), so the view direction is their
  // difference, (5, -2, 0), normalised.
  ExpectNear(rig.GetTransform().Forward(), glm::normalize(Vec3(5, -2, 0)));
}

}  // namespace
}  // namespace tb
