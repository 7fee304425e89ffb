// The spline skater: hops at the angle limit and at the edge of a flat track, landing on Tube
// surfaces only, the rails' quarter second, gates on the board, one end per run, and movement
// that covers the same ground at any frame rate.

#include "game/GameTestSupport.h"
#include "SplineSkaterRig.h"

#include "engine/Clock.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"

#include "VecExpect.h"

#include <cmath>

namespace tb {
namespace {

// Drives PlayerController2 through a rig and checks where the skater ends up, which state he is in
// and what was logged. A scripted finger supplies the drags and a headless runner steps the
// frames, while trigger volumes are mostly handed straight to OnTriggerEnter instead of being
// ridden into. SplineSkaterTest holds one ready world; SplineSkaterCases holds none, for tests
// that need several worlds or other options. RideAt replays one fixed run at a given frame rate
// and returns the distances as a Travel, so that rates can be compared.
constexpr float kFrame = 1.0f / 60.0f;

// The rig, the runner and the finger are built on `world`, so it has to stay the first member: it
// is made before them and destroyed after them.
struct SplineSkaterTest : test::GameTest {
  World world;
  test::SplineSkaterRig rig;
  HeadlessRunner runner;
  ScriptedFinger finger{world};

  explicit SplineSkaterTest(test::SplineSkaterRig::Options options = {}, float frame = kFrame)
      : rig(world, options), runner(world, frame) {}

  PlayerController2& Player() { return *rig.player; }

  /// A trigger volume tagged `tag` with a kinematic body (limit triggers are found through it).
  Collider& Volume(const std::string& name, const char* tag) {
    // The object is left where it is created, because the tests pass the returned collider to
    // OnTriggerEnter themselves.
    GameObject& o = world.CreateObject(name);
    o.SetTag(tag);
    o.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& box = o.AddComponent<BoxCollider>();
    box.SetIsTrigger(true);
    return box;
  }

  LimitsTriggerComponent& Limit(Collider& volume) { return volume.GetGameObject().AddComponent<LimitsTriggerComponent>(); }

  void EnterRails() {
    Collider& v = Volume("RailsIn", R::Tag::LimitTrigger);
    // The flag has to be set before the trigger is entered, as the controller acts on it during
    // the call.
    Limit(v).RailsEnter = true;
    Player().OnTriggerEnter(v);
  }

  /// Drags from the middle of the screen by `width` screen widths, a little each frame.
  void Drag(float width, int frames = 10) {
    finger.PressAt(0.5f);
    runner.Frames(2);
    for (int i = 1; i <= frames; ++i) {
      finger.MoveTo(0.5f + width * static_cast<float>(i) / static_cast<float>(frames));
      runner.Frames(1);
    }
  }
};

// --- Hops ---------------------------------------------------------------------------------------

TEST_F(SplineSkaterTest, ADragPastTheUpperLimitHopsHimRightUpAndForwardAndHeSteersOnlyAfterward) {
  finger.PressAt(0.5f);
  runner.Frames(2);
  finger.MoveTo(0.58f);  // 80 degrees at the default 1000 per screen width
  runner.Frames(2);
  EXPECT_NEAR(GameUtils::FoldAngle(rig.rotator->LocalEulerAngles().z), 80.0f, 1e-2f);
  EXPECT_FALSE(Player().InAir());

  finger.MoveTo(0.59f);  // 90: past the limit of 85
  runner.Frames(1);
  ASSERT_TRUE(Player().InAir());
  EXPECT_TRUE(log.Contains("Jump"));
  // The finger asks for 90 degrees, but he leaves from the last angle that was allowed, 80. The
  // start point worked out below relies on this.
  EXPECT_NEAR(GameUtils::FoldAngle(Player().SplineRotation()), 80.0f, 1e-2f) << "the refused angle is not kept";
  EXPECT_FALSE(rig.splineCamera->GetGameObject().ActiveSelf());
  EXPECT_TRUE(rig.airCamera->GetGameObject().ActiveSelf());

  // Where he left the track: hanging at 80 degrees below the follower, which stops meanwhile.
  const Vec3 start = rig.follower->Position() - rig.rotator->Up() * Player().PlayerOffset;
  runner.Seconds(0.3f);
  EXPECT_FALSE(Player().AirControlEnabled()) << "no steering during the hop";
  runner.Seconds(0.1f);
  EXPECT_TRUE(Player().AirControlEnabled());
  // The hop carries him 2 to the right, 4 up and 1 forward, whatever angle he left at.
  const Vec3 end = start + Vec3(2.0f, 4.0f, 1.0f);
  // The glide has begun: up to a frame's worth of it is on top of the hop.
  EXPECT_NEAR(rig.Position().x, end.x, 1e-3f);
  // The glide sinks about 4 and advances about 10 units a second, so one frame adds roughly 0.07
  // down and 0.17 forward. The margins for y and z leave room for that; x stays tight because a
  // glide with a still finger does not drift sideways.
  EXPECT_NEAR(rig.Position().y, end.y, 0.3f);
  EXPECT_NEAR(rig.Position().z, end.z, 0.7f);
  EXPECT_NEAR(Yaw(rig.skater->GetTransform().Rotation()), 0.0f, 1e-3f) << "faced along the spline";
}

// One world a case: the cases build their own.
struct SplineSkaterCases : test::GameTest {};

TEST_F(SplineSkaterCases, TheShiftHopsHimOffOnlyPastTheEdgeAndToItsSide) {
  struct Case {
    float Drag;  // screen widths, at 10 units of shift per width
    bool Hops;
    float Side;
  };
  // A drag of 0.26 shifts him 0.26 * 10 = 2.6, just inside the edge at 2.65, and 0.27 gives 2.7,
  // just past it.
  for (const Case& c : {Case{0.26f, false, 0.0f}, Case{0.27f, true, 1.0f}, Case{-0.27f, true, -1.0f}}) {
    SCOPED_TRACE(c.Drag);
    World w;
    test::SplineSkaterRig r(w, {.LeftRightMovement = true});
    r.player->SideSpeed = 10.0f;
    HeadlessRunner run(w, kFrame);
    ScriptedFinger f(w);
    f.PressAt(0.5f);
    run.Frames(2);
    f.MoveTo(0.5f + c.Drag);
    run.Frames(3);
    EXPECT_EQ(r.player->InAir(), c.Hops) << "the edge is at 0.53 of the 5-unit width: 2.65";
    EXPECT_NEAR(r.rotator->LocalEulerAngles().z, 0.0f, 1e-4f) << "a flat track does not turn him";
    if (!c.Hops) {
      EXPECT_NEAR(r.Position().x, 2.6f, 1e-3f);
      continue;
    }
    // He left from where the shift had put him and lands 2 further out.
    const float from = r.player->SplineLeftRight();
    // Unlike the angle limit, which drops the refused angle, the edge keeps the shift that went
    // past it: the hop starts from 2.7 and ends at 4.7.
    EXPECT_NEAR(from, 2.7f * c.Side, 1e-3f);
    run.Seconds(0.4f);
    EXPECT_NEAR(r.Position().x, from + 2.0f * c.Side, 1e-3f);
  }
}

// --- Landing ------------------------------------------------------------------------------------

TEST_F(SplineSkaterCases, HeLandsOnTubeSurfacesOnlyAndComesBackAtTheBottomOfTheTrack) {
  for (const char* tag : {R::Tag::Tube, R::Tag::Untagged}) {
    SCOPED_TRACE(tag);
    World w;
    test::SplineSkaterRig r(w, {});
    HeadlessRunner run(w, kFrame);
    r.Floor("Ground", tag, -3.6f, -10.0f, 400.0f);
    run.Frames(2);
    // Turned away from 0 first, so that the check for 0 after the landing shows a real reset.
    r.rotator->SetLocalEulerAngles({0.0f, 0.0f, 30.0f});
    r.player->Jump(false);
    // Stops at the landing or gives up after 3 seconds. The untagged floor uses up the whole time,
    // long enough to rise 4 and then glide well below -5.
    run.RunUntil([&] { return !r.player->InAir(); }, 3.0f);
    if (std::string(tag) != R::Tag::Tube) {
      EXPECT_TRUE(r.player->InAir()) << "anything else is flown through";
      EXPECT_LT(r.Position().y, -5.0f);
      continue;
    }
    ASSERT_FALSE(r.player->InAir());
    // The log is shared by both cases. Tube comes first, so this line can only be from its own
    // landing.
    EXPECT_TRUE(log.Contains("Landing"));
    EXPECT_NEAR(r.follower->Position().x, 0.0f, 1e-3f) << "the follower is back on the spline";
    EXPECT_NEAR(r.follower->Position().y, 0.0f, 1e-3f);
    EXPECT_NEAR(r.rotator->LocalEulerAngles().z, 0.0f, 1e-3f);
    EXPECT_TRUE(r.splineCamera->GetGameObject().ActiveSelf());
    EXPECT_FALSE(r.airCamera->GetGameObject().ActiveSelf());
    // The follower is back on the spline at the landing itself; his own position is read one frame
    // later.
    run.Frames(1);
    EXPECT_NEAR(r.Position().x, 0.0f, 1e-3f) << "at the bottom of the track";
    EXPECT_NEAR(r.Position().y, -3.5f, 1e-3f);
  }
}

// The floor lies 0.1 below his riding height of -3.5. At about 4 units a second he meets it after
// some 0.03 s, and by the time landing is allowed he is already well beneath it.
TEST_F(SplineSkaterTest, AFallCannotLandWithinAFifthOfASecond) {
  rig.Floor("Ground", R::Tag::Tube, -3.6f, -10.0f, 400.0f);
  runner.Frames(2);
  Player().Fall();
  EXPECT_TRUE(log.Contains("Fall"));
  EXPECT_TRUE(Player().AirControlEnabled()) << "a fall glides at once";
  runner.Seconds(0.5f);
  EXPECT_TRUE(Player().InAir()) << "the floor met within 0.2 s was not a landing";
  EXPECT_FALSE(log.Contains("Landing"));
}

// --- Rails --------------------------------------------------------------------------------------

TEST_F(SplineSkaterTest, ABarUntouchedForAQuarterSecondThrowsHimOffToThatSide) {
  // Makes a lost bar end in a hop; the next test leaves this unset and gets a fall.
  rig.player->JumpOnRail = true;
  rig.Rail("Rail_L", -0.7f, 0.0f, 18.0f);  // ends about 0.8 s in at 10 units per second
  rig.Rail("Rail_R", 0.7f, 0.0f, 200.0f);
  runner.Frames(1);
  EnterRails();
  const float entered = Time::TimeSinceLevelLoad();
  EXPECT_TRUE(log.Contains("Enter rails"));
  EXPECT_TRUE(rig.anim->GetBool("Balancing"));
  runner.Seconds(0.6f);
  EXPECT_TRUE(Player().OnRails()) << "both bars touched";
  // Without bars the touch times run only 0.15 s past the entry, as the next test shows. A value
  // beyond 0.4 s must therefore come from the bar itself.
  EXPECT_GT(Player().RailLeftTouch(), entered + 0.4f);
  EXPECT_NEAR(GameUtils::FoldAngle(rig.board->LocalEulerAngles().y), 90.0f, 0.5f) << "the board is crosswise";

  runner.RunUntil([&] { return !Player().OnRails(); }, 2.0f);
  ASSERT_FALSE(Player().OnRails());
  const float now = Time::TimeSinceLevelLoad();
  EXPECT_GT(now, Player().RailLeftTouch() + 0.25f);
  // RunUntil looks once a frame, so the change may show up to one frame late; 1e-4 absorbs float
  // rounding.
  EXPECT_LE(now, Player().RailLeftTouch() + 0.25f + kFrame + 1e-4f) << "the first frame past the quarter second";
  EXPECT_EQ(log.Count("Not touching left rail"), 1);
  EXPECT_EQ(log.Count("Not touching right rail"), 0);
  ASSERT_TRUE(Player().InAir()) << "JumpOnRail: a hop";
  const float x = rig.Position().x;
  runner.Seconds(0.4f);
  // A hop goes 2 units sideways; 1.9 leaves a little slack.
  EXPECT_LT(rig.Position().x, x - 1.9f) << "to the left, the side he lost";
}

TEST_F(SplineSkaterTest, OnRailsWithoutBarsBothSidesGoInOneFrameAfterTheGraceAndHeFallsOnce) {
  runner.Frames(1);
  EnterRails();
  const float entered = Time::TimeSinceLevelLoad();
  runner.RunUntil([&] { return !Player().OnRails(); }, 2.0f);
  const float now = Time::TimeSinceLevelLoad();
  EXPECT_GT(now, entered + 0.4f) << "the bars count as touched for 0.15 + 0.25 s";
  EXPECT_LE(now, entered + 0.4f + kFrame + 1e-4f);
  EXPECT_EQ(log.Count("Not touching left rail"), 1);
  EXPECT_EQ(log.Count("Not touching right rail"), 1);
  EXPECT_EQ(log.Count("Fall"), 1) << "the second side does not start another";
  EXPECT_TRUE(Player().InAir());
}

TEST(SplineSkaterRails, ANameEndingInLIsTheLeftBar) {
  // The last letter decides, in either case. A name with something after the L, such as Rail_L2,
  // is not a left bar.
  EXPECT_TRUE(PlayerController2::IsLeftRail("Rail_L"));
  EXPECT_TRUE(PlayerController2::IsLeftRail("barl"));
  EXPECT_FALSE(PlayerController2::IsLeftRail("Rail_L2"));
  EXPECT_FALSE(PlayerController2::IsLeftRail("Rail_R"));
  EXPECT_FALSE(PlayerController2::IsLeftRail(""));
}

TEST_F(SplineSkaterTest, RailsExitHandsHimBackToTheTrackAndATriggerActsOnce) {
  runner.Frames(1);
  Collider& in = Volume("RailsIn", R::Tag::LimitTrigger);
  LimitsTriggerComponent& enter = Limit(in);
  enter.RailsEnter = true;
  // The trigger carries new rotation limits as well, which replace the controller's when it is
  // entered.
  enter.Limits = {-40.0f, 40.0f};
  Player().OnTriggerEnter(in);
  ASSERT_TRUE(Player().OnRails());
  EXPECT_EQ(Player().RotationLimits, Vec2(-40.0f, 40.0f));
  Collider& out = Volume("RailsOut", R::Tag::LimitTrigger);
  Limit(out).RailsExit = true;
  Player().OnTriggerEnter(out);
  EXPECT_TRUE(log.Contains("Exit rails"));
  EXPECT_FALSE(rig.anim->GetBool("Balancing"));
  EXPECT_TRUE(Player().OnRails()) << "off the rails once the board has turned back";
  // Leaving is not immediate: the exit trigger starts the board turning back, and 0.2 s is enough
  // for that to finish.
  runner.Seconds(0.2f);
  EXPECT_FALSE(Player().OnRails());
  EXPECT_FALSE(Player().InAir());

  Player().OnTriggerEnter(in);  // the same trigger again
  EXPECT_FALSE(Player().OnRails());
  EXPECT_EQ(log.Count("Enter rails"), 1);
}

// --- Gates, fail and finish ---------------------------------------------------------------------

TEST_F(SplineSkaterTest, AGateChangesTheBoardsLengthWithoutALowerBoundAndTakesItsPieceAway) {
  GameObject& piece = world.CreateObject("GatePair");
  const auto gate = [&](const std::string& name, int value) -> Collider& {
    // Both gates hang under one piece, so taking the piece away removes them together. Their
    // colliders must not be used once the runner has stepped.
    GameObject& g = world.CreateObject(name, &piece.GetTransform());
    g.SetTag(R::Tag::Gate);
    g.AddComponent<GateComponent>().Addition = value;
    auto& box = g.AddComponent<BoxCollider>();
    box.SetIsTrigger(true);
    return box;
  };
  Collider& bad = gate("Bad", -10);
  Collider& good = gate("Good", 2);
  Player().OnTriggerEnter(bad);
  Player().OnTriggerEnter(good);  // the same step: the piece is already going
  EXPECT_EQ(log.Count("Gate enter"), 1);
  runner.Seconds(0.25f);
  // Only the first gate counts: the 2 from the good one is not added, and the length goes from 1
  // to -2.
  EXPECT_NEAR(rig.board->LocalScale().z, 1.0f - 3.0f, 1e-4f) << "-10 takes 3 off the length, below zero";
  EXPECT_EQ(world.Find("GatePair"), nullptr);
}

TEST_F(SplineSkaterTest, AFailVolumeEndsTheRunOnceAndNothingAfterItCounts) {
  test::EndEvents events;
  Collider& fail = Volume("Pit", R::Tag::Fail);
  // A different volume, so that the single failure comes from the run being over and not from one
  // trigger acting only once.
  Collider& another = Volume("Pit2", R::Tag::Fail);
  Collider& finish = Volume("Finish", R::Tag::Finish);
  Player().OnTriggerEnter(fail);
  Player().OnTriggerEnter(another);
  Player().OnTriggerEnter(finish);
  EXPECT_EQ(events.Failed, 1);
  EXPECT_EQ(events.Completed, 0);
  EXPECT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Menu) << "the manager stops the run";
  const Vec3 at = rig.Position();
  runner.Seconds(0.5f);
  ExpectVecNear(rig.Position(), at);
}

// --- Frame rate ---------------------------------------------------------------------------------

// Where he is after riding, gliding and grinding with the same finger at one frame rate.
struct Travel {
  float TrackZ = 0.0f;
  Vec3 GlideMove{0.0f};
  float RailShift = 0.0f;
};

// Rides for 2 s, glides for 1 s and then drags on the rails, all in one world, so each stage
// starts where the last one ended. Only differences in position are returned, which keeps the
// starting points out of the comparison.
Travel RideAt(float hz) {
  World world;
  test::SplineSkaterRig rig(world, {});
  const float frame = 1.0f / hz;
  HeadlessRunner runner(world, frame);
  ScriptedFinger finger(world);
  // Rounds to whole frames: a quarter of a second is 15 frames at 60 Hz and 36 at 144 Hz, but 7.5
  // becomes 8 at 30 Hz.
  const auto framesFor = [&](float seconds) { return static_cast<int>(std::lround(seconds * hz)); };
  Travel t;

  const float z0 = rig.follower->Position().z;
  runner.Frames(framesFor(2.0f));
  t.TrackZ = rig.follower->Position().z - z0;

  rig.player->Fall();
  const Vec3 before = rig.Position();
  runner.Frames(framesFor(1.0f));
  t.GlideMove = rig.Position() - before;

  // On the rails (no bars: he has 0.4 s before they throw him off), a drag of 0.3 screen
  // widths spread over a quarter of a second.
  GameObject& in = world.CreateObject("RailsIn");
  in.SetTag(R::Tag::LimitTrigger);
  in.AddComponent<Rigidbody>().SetIsKinematic(true);
  in.AddComponent<LimitsTriggerComponent>().RailsEnter = true;
  auto& box = in.AddComponent<BoxCollider>();
  box.SetIsTrigger(true);
  rig.player->OnTriggerEnter(box);
  rig.player->RailSideSpeed = 600.0f;
  finger.PressAt(0.5f);
  runner.Frames(1);
  const int steps = framesFor(0.25f);
  for (int i = 1; i <= steps; ++i) {
    // The last step always ends at 0.8, so the whole drag is the same width however many frames it
    // is cut into.
    finger.MoveTo(0.5f + 0.3f * static_cast<float>(i) / static_cast<float>(steps));
    runner.Frames(1);
  }
  // With the press and this frame the rail stage takes 10 frames at 30 Hz, about 0.33 s, which
  // stays inside the 0.4 s before he is thrown off.
  runner.Frames(1);
  t.RailShift = rig.player->RailsSideOffset();
  return t;
}

TEST_F(SplineSkaterCases, RidingGlidingAndGrindingCoverTheSameGroundAt30_60And144Hz) {
  // The 60 Hz run is held to fixed numbers first, so the three rates cannot pass by being wrong in
  // the same way.
  const Travel at60 = RideAt(60.0f);
  EXPECT_NEAR(at60.TrackZ, 20.0f, 0.2f) << "ForwardSpeed 10 for 2 s";
  ExpectVecNear(at60.GlideMove, Vec3(0.0f, -4.0f, 10.0f), 0.2f);
  // This comes to 3 units. The 60 is a constant of the expected shift and not the frame rate,
  // since the other rates must give the same value.
  EXPECT_NEAR(at60.RailShift, 0.3f * 600.0f / 60.0f, 1e-3f);
  for (const float hz : {30.0f, 144.0f}) {
    SCOPED_TRACE(hz);
    const Travel t = RideAt(hz);
    // At 30 Hz one frame covers 10 / 30 = 0.33 units, so a single frame too many or too few would
    // already fail.
    EXPECT_NEAR(t.TrackZ, at60.TrackZ, 0.2f);
    ExpectVecNear(t.GlideMove, at60.GlideMove, 0.2f);
    EXPECT_NEAR(t.RailShift, at60.RailShift, 1e-3f) << "the same drag shifts him as far";
  }
}

TEST_F(SplineSkaterCases, NothingMovesOutsidePlay) {
  World world;
  test::SplineSkaterRig rig(world, {.Playing = false});
  HeadlessRunner runner(world, kFrame);
  const Vec3 at = rig.Position();
  // In play he would cover about 5 units in this time.
  runner.Seconds(0.5f);
  ExpectVecNear(rig.Position(), at);
}

}  // namespace
}  // namespace tb
