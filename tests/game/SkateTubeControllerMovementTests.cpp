// The player's rider on the tube: the drag that turns him, the ride along the spline, the
// level's spline taken on load, the camera, and the sideways drag of the end of the level.

#include "SkateRiderRig.h"

#include "engine/Log.h"
#include "game/core/GameUtils.h"

#include "VecExpect.h"

namespace tb::test {
namespace {

class SkateMovementTest : public SkateRiderTest {};

TEST_F(SkateMovementTest, DragPastALimitWaitsForTheFingerToComeBackWhereItCrossed) {
  Build();
  Player().RotationLimits = {-30.0f, 30.0f};
  Finger().PressAt(0.5f);
  Frames(1);
  struct Step {
    float x;
    float angle;
  };
  // 100 degrees per screen width. Past +30 the rider holds; back at 0.8 the finger is where
  // it would be at 30 degrees, so the angle follows the finger again without any offset.
  const Step steps[] = {{0.7f, 20.0f}, {0.9f, 20.0f}, {1.0f, 20.0f}, {0.8f, 30.0f},
                        {0.75f, 25.0f}, {0.2f, -30.0f}, {0.1f, -30.0f}, {0.3f, -20.0f}};
  for (const Step& s : steps) {
    Finger().MoveTo(s.x);
    Frames(1);
    EXPECT_NEAR(Player().GetRotation(), s.angle, 1e-3f) << "finger at " << s.x;
  }
}

TEST_F(SkateMovementTest, PressReadsTheRotatorsAngleAndFoldsItForTheLimits) {
  Build();
  Finger().PressAt(0.5f);
  Frames(1);
  Finger().MoveTo(0.4f);
  Frames(2);  // the angle is set, and the next step turns the rotator to it
  Finger().Release();
  Frames(1);
  ASSERT_NEAR(rig->rotator->LocalEulerAngles().z, 350.0f, 1e-3f) << "read back in [0, 360)";

  Finger().PressAt(0.3f);
  Frames(1);
  EXPECT_NEAR(Player().GetRotation(), -10.0f, 1e-3f) << "the press does not make the rider jump";
  Finger().MoveTo(0.35f);
  Frames(1);
  EXPECT_NEAR(Player().GetRotation(), -5.0f, 1e-3f) << "350 + 5 folds to -5, inside the limits";
  EXPECT_NEAR(Player().RawRotation(), 355.0f, 1e-3f) << "kept as accumulated";
}

TEST_F(SkateMovementTest, SlopeSetsTheSpeedAlongTheSpline) {
  struct Case {
    float slope;
    float speed;
  };
  // 10 + 1.1 per degree of descent; a 10-degree climb rolls the rider back.
  for (const Case c : {Case{10.0f, 21.0f}, Case{0.0f, 10.0f}, Case{-10.0f, -1.0f}}) {
    SCOPED_TRACE(c.slope);
    Build({.SlopeDegrees = c.slope});
    Frames(1);  // the first step settles the follower on the spline
    const float from = rig->track->Project(rig->follower->Position()).Percent * rig->track->Length();
    Frames(10);
    const float to = rig->track->Project(rig->follower->Position()).Percent * rig->track->Length();
    EXPECT_NEAR((to - from) / (10 * kFrame), c.speed, 0.05f);
    // The rider hangs PlayerOffset below the rotator, and his up is the rotator's.
    ExpectVecNear(rig->rider->GetTransform().Position(), rig->follower->Position() - rig->rotator->Up() * 3.5f, 0.05f);
    ExpectVecNear(rig->rider->GetTransform().Up(), rig->rotator->Up(), 1e-3f);
  }
}

TEST_F(SkateMovementTest, BeforeTheStartNothingMovesButTheCameraFollows) {
  Build({.Playing = false});
  rig->follower->SetEulerAngles({0.0f, 30.0f, 0.0f});
  const Vec3 follower = rig->follower->Position();
  const Vec3 rider = rig->rider->GetTransform().Position();
  Finger().PressAt(0.5f);
  Frames(1);
  Finger().MoveTo(0.9f);
  Frames(10);
  ExpectVecNear(rig->follower->Position(), follower);
  ExpectVecNear(rig->rider->GetTransform().Position(), rider);
  EXPECT_FLOAT_EQ(Player().GetRotation(), 0.0f) << "no steering in the menu";
  // The rig looks along the follower, tilted as the main camera was at the start.
  ExpectVecNear(rig->splineCamera->GetTransform().EulerAngles(), {20.0f, 30.0f, 0.0f}, 1e-2f);
}

TEST_F(SkateMovementTest, EndLevelModeTurnsTheDragIntoASidewaysOffset) {
  Build();
  Finger().PressAt(0.5f);
  Frames(1);
  Finger().MoveTo(0.7f);
  Frames(2);
  ASSERT_NEAR(Player().GetRotation(), 20.0f, 1e-3f);

  BoxCollider& aim = Volume("Aim Point", "VoxelFinishTriggers", Vec3(0.0f, 0.0f, 500.0f), Vec3(1.0f));
  Player().OnTriggerEnter(aim);  // the name is matched in any case
  EXPECT_TRUE(Player().InEndLevelMode());
  EXPECT_FLOAT_EQ(Player().GetRotation(), 0.0f);
  Finger().MoveTo(0.9f);
  Frames(1);
  EXPECT_NEAR(Player().GetEndLevelOffset(), 0.05f * 100.0f * 0.2f, 1e-4f);
  EXPECT_NEAR(Player().GetRotation(), 20.0f, 1e-3f) << "the drag still counts against the limits";

  Frames(30);  // the rotator has turned back to 0; the offset does not add up step by step
  EXPECT_NEAR(GameUtils::FoldAngle(rig->rotator->LocalEulerAngles().z), 0.0f, 1e-3f);
  const Vec3 below = rig->follower->Position() - Vec3(0.0f, 3.5f, 0.0f);
  ExpectVecNear(rig->rider->GetTransform().Position(), below + Vec3(1.0f, 0.0f, 0.0f), 1e-3f);
}

TEST_F(SkateMovementTest, LevelLoadedSnapsTheFollowerOntoTheLevelsSpline) {
  Build({.Playing = false});
  GameObject& otherLevel = W().CreateObject("OtherLevel");
  auto& otherSpline = otherLevel.AddComponent<SplineComponent>();
  otherSpline.Type = SplineType::Linear;
  otherSpline.SetPoints({{{0.0f, 10.0f, 0.0f}}, {{200.0f, 10.0f, 0.0f}}});
  auto& otherLevelComponent = otherLevel.AddComponent<LevelComponent>();
  otherLevelComponent.Spline = &otherSpline;

  // Without a level component the rider stays as he is.
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, {}});
  EXPECT_EQ(Player().TubeSpline.Get(), rig->track);
  EXPECT_EQ(log.Count("Level loaded"), 0);

  rig->follower->SetPosition({50.0f, 0.0f, 3.0f});
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, Handle<LevelComponent>(&otherLevelComponent)});
  EXPECT_EQ(Player().TubeSpline.Get(), &otherSpline) << "the level's spline replaces the one set";
  ExpectVecNear(rig->follower->Position(), {50.0f, 10.0f, 0.0f});
  ExpectVecNear(rig->follower->Forward(), {1.0f, 0.0f, 0.0f});
  ExpectVecNear(rig->rider->GetTransform().Position(), {50.0f, 6.5f, 0.0f});
  EXPECT_EQ(log.Count("Level loaded"), 1);
  Frames(1);
  ExpectVecNear(rig->body->Position(), {50.0f, 6.5f, 0.0f}, 1e-3f);  // the body went along
}

}  // namespace
}  // namespace tb::test
