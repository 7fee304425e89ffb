// The marble player: the drag within the limits, the marble a plus marble gate adds beside
// him, the limit triggers, and the finish that hands his ball and his group to the cannon.

#include "MarbleRig.h"

#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/voxel/CannonController.h"

namespace tb::test {
namespace {

// Moves the marble player by finger and by hand-made trigger calls, and follows what changes: the
// raw angle and the rotator that shows it, the limits, the marbles in the scene and the balls
// queued in the cannon. Dragging and limit triggers share the raw angle and its limits, so a
// trigger can move a ball the finger placed. The finish works in two stages, first the player's
// ball and the wait state, then a second later the group and the shooting state.
TEST_F(MarbleTest, APressReadsTheAngleAsItIsAndADragPastTheLimitIsRefusedUntilTheFingerComesBack) {
  Build();
  // Turn to -10 degrees: the rotator then reads its angle back as 350.
  finger->PressAt(0.5f);
  Frames(1);
  finger->MoveTo(0.49f);
  Frames(2);
  finger->Release();
  Frames(1);
  ASSERT_NEAR(rotator->LocalEulerAngles().z, 350.0f, 1e-2f);

  finger->PressAt(0.5f);
  Frames(2);
  EXPECT_NEAR(player->RawRotation(), 350.0f, 1e-2f);
  EXPECT_NEAR(rotator->LocalEulerAngles().z, 350.0f, 1e-2f) << "the press made the ball jump";

  // A tenth of the screen is 100 degrees: -10 + 100 = 90 is past 85 and refused.
  finger->MoveTo(0.6f);
  Frames(1);
  // The refused move must not become the new reference either. If it had, the step from 0.6 to
  // 0.58 would turn the ball back by 20 degrees to 330 instead of on to 430.
  EXPECT_NEAR(player->RawRotation(), 350.0f, 1e-2f);
  // Counted from where the finger last turned the ball, 0.08 is 80 degrees: -10 + 80 = 70.
  finger->MoveTo(0.58f);
  Frames(1);
  // The raw angle is kept unfolded, 350 + 80 = 430, while the rotator, one frame later, is read
  // folded into the signed range as 70.
  EXPECT_NEAR(player->RawRotation(), 430.0f, 1e-2f);
  Frames(1);
  EXPECT_NEAR(GameUtils::FoldAngle(rotator->LocalEulerAngles().z), 70.0f, 1e-2f);
}

TEST_F(MarbleTest, EachPlusMarbleGateAddsOneMarbleBesideThePlayerAMomentLater) {
  struct Case {
    int Addition;
    bool MarbleGate;
    size_t Made;
  };
  // Additions of 10 and 1 both make a single marble: the sign decides, not the size. Zero, a
  // negative addition and a gate that is no marble gate make none.
  for (const Case c : {Case{10, true, 1}, Case{1, true, 1}, Case{0, true, 0}, Case{-3, true, 0}, Case{5, false, 0}}) {
    Build();
    GameObject& piece = world->CreateObject("GatePiece");
    GameObject& gateObject = world->CreateObject("Gate", &piece.GetTransform());
    gateObject.SetTag(R::Tag::Gate);
    BoxCollider& box = gateObject.AddComponent<BoxCollider>();
    box.SetIsTrigger(true);
    GateComponent& gate = gateObject.AddComponent<GateComponent>();
    gate.MarbleGate = c.MarbleGate;
    gate.Addition = c.Addition;
    Frames(1);
    const float enteredZ = playerObject->GetTransform().Position().z;
    player->OnTriggerEnter(box);
    Frames(1);
    EXPECT_TRUE(Marbles().empty()) << c.Addition << ": made before its time";
    Frames(1);
    const std::vector<MarbleComponent*> made = Marbles();
    ASSERT_EQ(made.size(), c.Made) << c.Addition;
    if (made.empty()) continue;
    const Vec3 at = made.front()->GetTransform().Position();
    // The player has rolled on while the marble was pending, so it must appear beside where he is
    // by then, not where he touched the gate.
    EXPECT_GT(at.z, enteredZ + 0.2f) << "made where the player entered the gate";
    // Marked with this gate's piece, as a gate's copy is, which keeps the same gate from copying
    // it again.
    EXPECT_EQ(made.front()->Duplicated().Get(), &piece);
    EXPECT_EQ(made.front()->MergeIndex(), 0);
    EXPECT_FALSE(made.front()->IsPlayer());
  }
}

TEST_F(MarbleTest, ALimitTriggerActsOnceAndMovesTheBallOnlyWhenItsAngleIsOutside) {
  Build();
  auto trigger = [&](Vec2 limits) -> Collider& {
    GameObject& o = world->CreateObject("Limit");
    o.SetTag(R::Tag::LimitTrigger);
    o.AddComponent<Rigidbody>().SetIsKinematic(true);
    BoxCollider& box = o.AddComponent<BoxCollider>();
    box.SetIsTrigger(true);
    o.AddComponent<LimitsTriggerComponent>().Limits = limits;
    return box;
  };
  finger->PressAt(0.5f);
  Frames(1);
  finger->MoveTo(0.56f);  // 60 degrees
  Frames(2);
  ASSERT_NEAR(player->RawRotation(), 60.0f, 1e-3f);

  Collider& wide = trigger({-80.0f, 80.0f});
  player->OnTriggerEnter(wide);
  EXPECT_NEAR(player->RawRotation(), 60.0f, 1e-3f) << "limits holding the angle moved the ball";
  // Limits that hold the angle are still taken over, though the ball does not move.
  EXPECT_EQ(player->RotationLimits, Vec2(-80.0f, 80.0f));

  Collider& narrow = trigger({-30.0f, 30.0f});
  player->OnTriggerEnter(narrow);
  // 60 lies outside -30 to 30, and the ball goes to 0, not to the nearer limit of 30. The rotator
  // follows at once, without a frame.
  EXPECT_NEAR(player->RawRotation(), 0.0f, 1e-3f);
  EXPECT_NEAR(rotator->LocalEulerAngles().z, 0.0f, 1e-3f);

  // The wide one again: used up, the narrow limits stay.
  player->OnTriggerEnter(wide);
  EXPECT_EQ(player->RotationLimits, Vec2(-30.0f, 30.0f));
}

TEST_F(MarbleTest, TheFinishHandsTheBallFirstThenTheCollectedGroupAndLeavesTheOthers) {
  Build();
  GameObject& cannonObject = world->CreateObject("Cannon");
  CannonController& cannon = cannonObject.AddComponent<CannonController>();
  GameObject& cannonCam = world->CreateObject("CannonCam");
  cannon.CannonCam = &cannonCam.AddComponent<VirtualCamera>();
  cannonCam.SetActive(false);
  GameObject& finish = world->CreateObject("Finish");
  finish.SetTag(R::Tag::Finish);
  BoxCollider& finishBox = finish.AddComponent<BoxCollider>();
  finishBox.SetIsTrigger(true);
  GameObject& bumper = world->CreateObject("Bumper");
  bumper.SetTag(R::Tag::JumpTrigger);

  const Vec3 behind(0.0f, kFloorY + 0.5f, kPlayerZ - 6.0f);
  // a and b have different indices, so they cannot merge and both reach the cannon as balls of
  // their own.
  MarbleComponent& a = Collected(behind + Vec3(-2.0f, 0.0f, 0.0f), 0);
  MarbleComponent& b = Collected(behind + Vec3(2.0f, 0.0f, 0.0f), 2);
  MarbleComponent& dropped = Collected(behind + Vec3(0.0f, 0.0f, -3.0f));
  Touch(dropped, bumper);
  MarbleComponent& waiting = Place(Vec3(6.0f, kFloorY + 0.5f, kPlayerZ + 200.0f));
  // Handles, because a and b are destroyed on the way; a handle then reads as false where the
  // references would dangle.
  const Handle<MarbleComponent> handedA(&a), handedB(&b);
  Frames(1);
  ASSERT_TRUE(dropped.Dropped());

  player->OnTriggerEnter(finishBox);
  EXPECT_EQ(manager->GetState(), GameStateEnum::WaitForShooting);
  EXPECT_TRUE(log.Contains("Wait for activating cannon"));
  ASSERT_EQ(cannon.Balls().size(), 1u);
  EXPECT_EQ(cannon.Balls().front().MergeIndex, 0);
  EXPECT_EQ(cannon.Balls().front().Color, ball->GetGameObject().GetComponent<MeshRenderer>()->DrawnColor())
      << "the first ball has the player's colour";
  const Vec3 stoppedAt = playerObject->GetTransform().Position();
  Seconds(0.9f);
  EXPECT_EQ(cannon.Balls().size(), 1u) << "the group came before its second";
  EXPECT_EQ(playerObject->GetTransform().Position(), stoppedAt) << "the player rolled on after the finish";

  Seconds(0.2f);
  EXPECT_EQ(manager->GetState(), GameStateEnum::Shooting);
  ASSERT_EQ(cannon.Balls().size(), 3u);
  std::vector<int> indices;
  for (const CannonController::BallData& queued : cannon.Balls()) indices.push_back(queued.MergeIndex);
  // The sort leaves out the first entry: the player's ball must really stand in front, while the
  // group may be queued in any order.
  std::sort(indices.begin() + 1, indices.end());
  EXPECT_EQ(indices, (std::vector<int>{0, 0, 2}));
  Frames(1);
  EXPECT_FALSE(handedA) << "a marble handed over stayed in the scene";
  EXPECT_FALSE(handedB);
  EXPECT_TRUE(cannonCam.ActiveSelf());
  EXPECT_FALSE(splineCamera->GetGameObject().ActiveSelf());
  // The dropped marble and the one never collected stay where they are.
  const std::vector<MarbleComponent*> left = Marbles();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_NE(std::find(left.begin(), left.end(), &dropped), left.end());
  EXPECT_NE(std::find(left.begin(), left.end(), &waiting), left.end());
}

TEST_F(MarbleTest, WithoutACannonTheFinishOnlyStopsThePlayer) {
  Build();
  GameObject& finish = world->CreateObject("Finish");
  finish.SetTag(R::Tag::Finish);
  BoxCollider& box = finish.AddComponent<BoxCollider>();
  box.SetIsTrigger(true);
  Collected(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ - 4.0f));
  player->OnTriggerEnter(box);
  // Long enough for the one-second hand-over to have come due; with no cannon to take the group,
  // the state stays where the finish put it and the marble is kept.
  Seconds(1.5f);
  EXPECT_EQ(manager->GetState(), GameStateEnum::WaitForShooting);
  EXPECT_TRUE(log.Contains("Wait for activating cannon"));
  EXPECT_EQ(Marbles().size(), 1u);
}

}  // namespace
}  // namespace tb::test
