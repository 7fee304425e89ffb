// The first spline skater: he rides from the first frame whatever the game's state, a drag
// past a limit is dropped, a JumpTrigger sends him gliding once, a Tube surface lands him.

#include "game/GameTestSupport.h"

#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameUtils.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/core/Tag.h"
#include "game/spline_skater/PlayerController.h"
#include "physics/BoxCollider.h"
#include "physics/Rigidbody.h"

#include "VecExpect.h"

namespace tb {
namespace {

struct FirstSkaterTest : test::GameTest {
  World world;
  HeadlessRunner runner{world, 1.0f / 60.0f};
  ScriptedFinger finger{world};
  Transform* center = nullptr;
  GameObject* skater = nullptr;
  PlayerController* player = nullptr;

  FirstSkaterTest() {
    world.RegisterScene("first", [](World&, const std::string&) { return true; });
    world.LoadSceneNow("first");
    // No game manager at all: nothing here asks for one.
    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag(R::Tag::MainCamera);
    cam.AddComponent<Camera>();
    auto& spline = world.CreateObject("Track").AddComponent<SplineComponent>();
    spline.Type = SplineType::Linear;
    spline.SetPoints({{Vec3(0.0f)}, {Vec3(0.0f, 0.0f, 500.0f)}});
    center = &world.CreateObject("SplineCenter").GetTransform();
    center->SetPosition({0.0f, 0.0f, 5.0f});

    skater = &world.CreateObject("Skater");
    skater->SetActive(false);
    skater->AddComponent<Rigidbody>().SetIsKinematic(true);
    skater->AddComponent<BoxCollider>().SetSize({0.6f, 1.6f, 0.6f});
    player = &skater->AddComponent<PlayerController>();
    player->Spline = &spline;
    player->SplineCenter = center;
    player->Offset = 3.0f;
    player->ForwardSpeed = 10.0f;
    player->SideSpeed = 6000.0f;  // 100 degrees per screen width at the 60 Hz reference
    player->AirForwardSpeed = 8.0f;
    player->AirDownSpeed = 3.0f;
    skater->SetActive(true);
  }

  /// A solid box tagged `tag` around `at`.
  GameObject& Solid(const std::string& name, const char* tag, Vec3 at, Vec3 size) {
    GameObject& o = world.CreateObject(name);
    o.SetTag(tag);
    o.GetTransform().SetPosition(at);
    o.AddComponent<BoxCollider>().SetSize(size);
    return o;
  }
};

TEST_F(FirstSkaterTest, HeRidesFromTheFirstFrameAndADragPastALimitIsDropped) {
  runner.Seconds(1.0f);
  EXPECT_NEAR(center->Position().z, 15.0f, 0.3f) << "no start tap, no game manager";
  ExpectVecNear(skater->GetTransform().Position(), center->Position() - Vec3(0.0f, 3.0f, 0.0f), 1e-3f);

  finger.PressAt(0.5f);
  runner.Frames(2);
  finger.MoveTo(0.8f);  // 30 degrees
  runner.Frames(2);
  EXPECT_NEAR(player->CurrentRotation(), 30.0f, 1e-2f);
  finger.MoveTo(1.5f);  // a further 70: past the limit of 85, dropped
  runner.Frames(2);
  EXPECT_NEAR(player->CurrentRotation(), 30.0f, 1e-2f);
  finger.MoveTo(1.3f);  // measured from where the finger is now: back 20
  runner.Frames(2);
  EXPECT_NEAR(player->CurrentRotation(), 10.0f, 1e-2f);
  EXPECT_NEAR(GameUtils::FoldAngle(center->LocalEulerAngles().z), 10.0f, 1e-2f);
}

TEST_F(FirstSkaterTest, AJumpTriggerSendsHimGlidingOnceAndATubeSurfaceLandsHim) {
  runner.Frames(1);
  const float z = skater->GetTransform().Position().z;
  Solid("Kicker", R::Tag::JumpTrigger, {0.0f, -3.0f, z + 3.0f}, {4.0f, 2.0f, 1.0f});
  runner.RunUntil([&] { return player->InAir(); }, 2.0f);
  ASSERT_TRUE(player->InAir());
  EXPECT_EQ(log.Count("Jump trigger: Kicker"), 1);
  runner.Seconds(0.3f);
  EXPECT_EQ(log.Count("Jump trigger: Kicker"), 1) << "in the air a jump trigger does nothing";

  // Gliding forward and down until the Tube floor a few units below.
  Solid("Floor", R::Tag::Tube, {0.0f, -6.5f, 100.0f}, {30.0f, 1.0f, 300.0f});
  runner.RunUntil([&] { return !player->InAir(); }, 3.0f);
  ASSERT_FALSE(player->InAir());
  EXPECT_NEAR(center->Position().x, 0.0f, 1e-3f);
  EXPECT_NEAR(center->Position().y, 0.0f, 1e-3f) << "back on the spline";
  runner.Frames(1);
  EXPECT_NEAR(skater->GetTransform().Position().y, -3.0f, 1e-3f) << "below it again";
}

TEST_F(FirstSkaterTest, ALimitTriggerNarrowsTheAngleAndResetsAnAngleOutsideIt) {
  finger.PressAt(0.5f);
  runner.Frames(2);
  finger.MoveTo(0.9f);  // 40 degrees
  runner.Frames(2);
  GameObject& v = world.CreateObject("Narrow");
  v.SetTag(R::Tag::LimitTrigger);
  v.AddComponent<Rigidbody>().SetIsKinematic(true);
  v.AddComponent<LimitsTriggerComponent>().Limits = {-20.0f, 20.0f};
  auto& box = v.AddComponent<BoxCollider>();
  box.SetIsTrigger(true);
  player->OnTriggerEnter(box);
  EXPECT_EQ(player->RotationLimits, Vec2(-20.0f, 20.0f));
  EXPECT_FLOAT_EQ(player->CurrentRotation(), 0.0f);
  EXPECT_NEAR(center->LocalEulerAngles().z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace tb
