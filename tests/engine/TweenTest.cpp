/*
 * Checks tweens, which move a value towards an end over time, from the easing curves up to the
 * helpers for transforms, whole numbers and colours. A test starts a tween on an owner and steps
 * the world; the pass in each frame advances the running tweens in the order they were made,
 * writes the value, then calls OnUpdate and, at the end, OnComplete. The returned Tween is a
 * handle for setting options or killing, and goes inactive when the tween ends or its owner is
 * destroyed. Time follows the world's clock, so a time scale of zero holds everything.
 */
#include "engine/Log.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

void Frames(World& world, int count, float deltaTime) {
  for (int i = 0; i < count; ++i) world.Frame(deltaTime);
}

// A tolerance of 0 asks for exactly equal numbers; some tests use it where the end value must not
// be off by rounding.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// --- Easing -----------------------------------------------------------------------------------

TEST(Easing, EndPointsAndKnownValues) {
  struct Case {
    Ease Curve;
    float At;
    float Expected;
  };
  // The curves can be checked by hand. InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, and at 0.75
  // it mirrors that as 1 - 0.125 = 0.875. OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},   {Ease::InOutQuad, 0.75f, 0.875f}, {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::InOutCubic, 0.75f, 0.9375f},
      {Ease::OutBounce, 0.2f, 0.3025f},   {Ease::OutBounce, 1.0f / 2.75f, 1.0f},  // first touch of the floor
      {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::OutBounce, 0.9f, 0.988125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease " << static_cast<int>(c.Curve) << " at " << c.At);
    EXPECT_NEAR(EaseProgress(c.Curve, c.At), c.Expected, 1e-5f);
  }
  for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                 Ease::InOutCubic, Ease::OutBounce}) {
    SCOPED_TRACE(static_cast<int>(e));
    // The ends are compared exactly, since a tween has to finish on its end value itself. Progress
    // outside 0 to 1 is held at the nearer end.
    EXPECT_EQ(EaseProgress(e, 0.0f), 0.0f);
    EXPECT_EQ(EaseProgress(e, 1.0f), 1.0f);
    EXPECT_EQ(EaseProgress(e, -2.0f), 0.0f);
    EXPECT_EQ(EaseProgress(e, 3.0f), 1.0f);
    // In between, no curve may leave the range, the bounce included: it falls back from 1 but does
    // not go beyond it.
    for (int i = 1; i < 100; ++i) {
      const float v = EaseProgress(e, static_cast<float>(i) / 100.0f);
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
    }
  }
}

// --- Timing through frames ---------------------------------------------------------------------

TEST(Tween, ValueAtHalfTimeFollowsItsEasing) {
  struct Case {
    const char* Name;
    // When false, SetEase is not called at all and the Curve of the case is ignored, which is how
    // the default gets tested.
    bool SetsEase;
    Ease Curve;
    float Expected;
  };
  const Case cases[] = {
      {"default is OutQuad", false, Ease::Linear, 7.5f},
      {"Linear", true, Ease::Linear, 5.0f},
      {"InCubic", true, Ease::InCubic, 1.25f},
      {"OutCubic", true, Ease::OutCubic, 8.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    World world;
    GameObject& owner = world.CreateObject("Label");
    float value = -1.0f;
    Tween t = TweenFloat(owner, 0.0f, 10.0f, 1.0f, [&](float v) { value = v; });
    if (c.SetsEase) t.SetEase(c.Curve);
    // Five steps of 0.1 are half of the one second. With OutQuad that is 0.75 of the way, so 7.5;
    // with InCubic 0.125, so 1.25.
    Frames(world, 5, 0.1f);
    EXPECT_NEAR(value, c.Expected, 1e-4f);
  }
}

TEST(Tween, RunsFrameByFrameAndCompletesAfterTheEndValue) {
  World world;
  GameObject& owner = world.CreateObject("Bar");
  std::vector<float> values;
  std::vector<std::string> events;
  Tween t = TweenFloat(owner, 0.0f, 10.0f, 1.0f, [&](float v) { values.push_back(v); })
                .SetEase(Ease::Linear)
                .OnUpdate([&] { events.push_back("update"); })
                .OnComplete([&] { events.push_back("complete at " + std::to_string(values.back())); });
  // Four frames would do. The two extra ones show that nothing is written or reported after the
  // end.
  Frames(world, 6, 0.25f);
  // Steps of 0.25 are exact in binary, so the values can be compared without a tolerance.
  EXPECT_EQ(values, (std::vector<float>{2.5f, 5.0f, 7.5f, 10.0f}));
  // The completion reads the last value written, so the 10 in its text proves that the end value
  // is set before OnComplete runs.
  EXPECT_EQ(events, (std::vector<std::string>{"update", "update", "update", "update", "complete at 10.000000"}));
  EXPECT_FALSE(t.IsActive());
  t.SetEase(Ease::OutBounce).Kill();  // an ended tween ignores its handle
  EXPECT_EQ(world.Service<TweenManager>().RunningCount(), 0u);
}

TEST(Tween, DelayWaitsAndTheStartValueIsReadWhenItStarts) {
  World world;
  GameObject& object = world.CreateObject("Skater");
  Transform& t = object.GetTransform();
  // Only the end is given. The start is read from the transform when the delay is over, not when
  // the tween is made.
  TweenLocalPosition(t, Vec3(10.0f, 0.0f, 0.0f), 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
  world.Frame(0.25f);
  ExpectNear(t.LocalPosition(), Vec3(0.0f));
  t.SetLocalPosition(Vec3(4.0f, 0.0f, 0.0f));  // moved during the delay
  world.Frame(0.25f);
  // The delay of 0.5 ends exactly in this frame, so the tween starts with no progress and leaves
  // the new position alone.
  ExpectNear(t.LocalPosition(), Vec3(4.0f, 0.0f, 0.0f));
  Frames(world, 2, 0.25f);
  // Halfway from 4 to 10 is 7. A start remembered from the time of the call, 0, would give 5.
  ExpectNear(t.LocalPosition(), Vec3(7.0f, 0.0f, 0.0f));
  Frames(world, 2, 0.25f);
  ExpectNear(t.LocalPosition(), Vec3(10.0f, 0.0f, 0.0f));
}

TEST(Tween, CompletionStartsAChainedTween) {
  // The overshoot-and-settle of a growing rider: up to 1.2x, then back, then set exactly.
  World world;
  GameObject& rider = world.CreateObject("Rider");
  Transform& t = rider.GetTransform();
  float scaleSeenAtFirstCompletion = 0.0f;
  bool settled = false;
  int flashWrites = 0;
  TweenScale(t, Vec3(1.2f), 0.2f).SetEase(Ease::OutCubic).OnComplete([&] {
    scaleSeenAtFirstCompletion = t.LocalScale().x;
    // Has no duration, so it would be finished at once if the running pass picked it up. The count
    // of 0 after this frame shows that it does not.
    TweenFloat(rider, 0.0f, 1.0f, 0.0f, [&](float) { ++flashWrites; });
    TweenScale(t, Vec3(1.0f), 0.2f).SetEase(Ease::Linear).OnComplete([&] {
      t.SetLocalScale(Vec3(1.0f));
      settled = true;
    });
  });
  Frames(world, 2, 0.1f);
  EXPECT_FLOAT_EQ(scaleSeenAtFirstCompletion, 1.2f);
  EXPECT_FLOAT_EQ(t.LocalScale().x, 1.2f);  // tweens made in the pass start in the next one
  EXPECT_EQ(flashWrites, 0);
  world.Frame(0.1f);
  EXPECT_EQ(flashWrites, 1);
  // The second tween reads 1.2 as its start and is halfway to 1.0 after one of its two frames.
  EXPECT_NEAR(t.LocalScale().x, 1.1f, 1e-5f);
  EXPECT_FALSE(settled);
  world.Frame(0.1f);
  EXPECT_TRUE(settled);
  // Compared exactly, because the completion sets the scale after the last tween value.
  ExpectNear(t.LocalScale(), Vec3(1.0f), 0.0f);
}

TEST(Tween, ZeroDurationAppliesTheEndOnItsFirstUpdate) {
  World world;
  GameObject& owner = world.CreateObject("Owner");
  std::vector<float> values;
  int completions = 0;
  // The start value 3 is never written: the first update already goes to the end, and completion
  // follows once.
  TweenFloat(owner, 3.0f, 5.0f, 0.0f, [&](float v) { values.push_back(v); }).OnComplete([&] { ++completions; });
  // A negative duration is handled like zero.
  TweenScale(owner.GetTransform(), Vec3(2.0f), -1.0f);
  Frames(world, 3, 0.1f);
  EXPECT_EQ(values, std::vector<float>{5.0f});
  EXPECT_EQ(completions, 1);
  ExpectNear(owner.GetTransform().LocalScale(), Vec3(2.0f), 0.0f);
}

TEST(Tween, TwoTweensOnOnePropertyBothRunTheLaterWritingLast) {
  World world;
  GameObject& owner = world.CreateObject("Label");
  float value = 0.0f;
  int completions = 0;
  TweenFloat(owner, 0.0f, 10.0f, 0.4f, [&](float v) { value = v; }).OnComplete([&] { ++completions; });
  TweenFloat(owner, 100.0f, 200.0f, 0.2f, [&](float v) { value = v; }).SetEase(Ease::Linear).OnComplete([&] {
    ++completions;
  });
  // The first tween is a quarter through and writes 4.375, then the second writes its halfway
  // value of 150 over it in the same pass.
  world.Frame(0.1f);
  EXPECT_NEAR(value, 150.0f, 1e-3f);
  Frames(world, 3, 0.1f);
  // The second tween ended after two frames. The first ran on alone to 0.4 s, so its end value is
  // what stays.
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(completions, 2);
}

TEST(Tween, KillStopsWithoutCompletingAndKillTweensEndsAnOwnersTweens) {
  World world;
  GameObject& a = world.CreateObject("A");
  GameObject& b = world.CreateObject("B");
  float va = 0.0f, vb = 0.0f, vc = 0.0f;
  bool completed = false;
  Tween killed = TweenFloat(a, 0.0f, 1.0f, 1.0f, [&](float v) { va = v; }).OnComplete([&] { completed = true; });
  TweenFloat(b, 0.0f, 1.0f, 1.0f, [&](float v) { vb = v; });
  TweenFloat(b, 0.0f, 1.0f, 1.0f, [&](float v) { vc = v; });
  // Half the duration, so all three values are under way when the tweens are stopped.
  world.Frame(0.5f);
  killed.Kill();
  // Ends both tweens of this owner, although no handle was kept for them.
  KillTweens(b);
  const float held[] = {va, vb, vc};
  // One more second, twice what the tweens had left, so anything still running would have changed
  // its value and completed.
  Frames(world, 10, 0.1f);
  EXPECT_EQ(va, held[0]);
  EXPECT_EQ(vb, held[1]);
  EXPECT_EQ(vc, held[2]);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(killed.IsActive());
}

// --- Owners ----------------------------------------------------------------------------------

TEST(Tween, DestroyedOwnerStopsItsTweensWithoutTouchingThem) {
  World world;
  GameObject& gate = world.CreateObject("Gate");
  Transform& t = gate.GetTransform();
  int setterCalls = 0;
  bool completed = false;
  TweenPosition(t, Vec3(0.0f, 5.0f, 0.0f), 1.0f);
  TweenFloat(gate, 0.0f, 1.0f, 1.0f, [&](float) { ++setterCalls; }).OnComplete([&] { completed = true; });
  world.Frame(0.1f);
  world.Destroy(gate);
  world.Frame(0.1f);  // the destruction takes effect at the end of this frame
  // Counted after the frame in which the object goes, because the setter may still be called
  // during that frame.
  const int callsWhenGone = setterCalls;
  Frames(world, 15, 0.1f);  // the position tween would write to a freed transform
  EXPECT_EQ(setterCalls, callsWhenGone);
  EXPECT_FALSE(completed);
  EXPECT_EQ(world.Service<TweenManager>().RunningCount(), 0u);
}

TEST(Tween, OwnerGoneInTheMiddleOfThePassIsNotTouched) {
  // A completion that loads a scene at once frees the scene's objects while the pass runs.
  World world;
  world.RegisterScene("Level", [](World& w, const std::string&) {
    w.CreateObject("Piece");
    return true;
  });
  // The first load provides the piece; loading the same scene again from the completion replaces
  // it.
  ASSERT_TRUE(world.LoadSceneNow("Level"));
  GameObject& keeper = world.CreateObject("Keeper");
  // Keeps the owner of the first tween alive through the load that its own completion sets off.
  world.KeepAcrossLoads(keeper);
  GameObject* piece = world.Find("Piece");
  ASSERT_NE(piece, nullptr);
  // With no duration it completes in the first pass. It was made before the other tween, so the
  // scene is reloaded before the pass gets to that one.
  TweenFloat(keeper, 0.0f, 1.0f, 0.0f, [](float) {}).OnComplete([&] { world.LoadSceneNow("Level"); });
  // Its owner is alive when the pass begins and gone when its turn comes, so the owner has to be
  // checked right before each update and not once per pass.
  Tween later = TweenPosition(piece->GetTransform(), Vec3(1.0f), 1.0f);
  world.Frame(0.1f);
  EXPECT_FALSE(later.IsActive());
  EXPECT_NE(world.Find("Piece"), nullptr);  // the fresh copy of the level
}

TEST(Tween, InactiveOwnerKeepsRunningAndTimeScaleZeroHolds) {
  World world;
  GameObject& owner = world.CreateObject("Marble");
  owner.SetActive(false);
  float value = 0.0f;
  TweenFloat(owner, 0.0f, 1.0f, 0.4f, [&](float v) { value = v; }).SetEase(Ease::Linear);
  world.Frame(0.1f);
  EXPECT_NEAR(value, 0.25f, 1e-5f);
  world.GetClock().TimeScale = 0.0f;
  // A full second of frames at time scale zero, well beyond the duration, must not move the value.
  Frames(world, 10, 0.1f);
  EXPECT_NEAR(value, 0.25f, 1e-5f);
  world.GetClock().TimeScale = 1.0f;
  Frames(world, 3, 0.1f);
  EXPECT_EQ(value, 1.0f);
}

// --- Kinds -----------------------------------------------------------------------------------

TEST(TweenInt, WritesEachNumberOnceAndEndsOnTheTarget) {
  struct Case {
    const char* Name;
    int From, To;
    float Duration, DeltaTime;
    Ease Curve;
    bool EveryNumber;  // slow enough that no number is skipped
  };
  // From 8 to 16 in about 12 frames some numbers are jumped over, so only the order is checked
  // there. From 0 to 3 in 100 frames each number has to come up.
  const Case cases[] = {
      {"label doubling", 8, 16, 0.2f, 1.0f / 60.0f, Ease::OutQuad, false},
      {"health counting down", 99, 90, 0.5f, 1.0f / 60.0f, Ease::OutCubic, false},
      {"size mode", 100, 140, 0.2f, 1.0f / 60.0f, Ease::OutQuad, false},
      {"slow", 0, 3, 1.0f, 0.01f, Ease::Linear, true},
      {"no change", 5, 5, 0.2f, 0.05f, Ease::OutQuad, true},
      {"negative", -3, 2, 0.5f, 0.01f, Ease::Linear, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    World world;
    GameObject& owner = world.CreateObject("Label");
    std::vector<int> written;
    TweenInt(owner, c.From, c.To, c.Duration, [&](int v) { written.push_back(v); }).SetEase(c.Curve);
    world.Frame(0.0f);  // as when made in a frame update: the first update comes in the same frame
    // Ten frames more than the duration needs, which leaves room for rounding and would show a
    // write after the end.
    Frames(world, static_cast<int>(c.Duration / c.DeltaTime) + 10, c.DeltaTime);
    ASSERT_FALSE(written.empty());
    // The frame of no length has no progress yet, so the start number is written first.
    EXPECT_EQ(written.front(), c.From);
    EXPECT_EQ(written.back(), c.To);
    const int step = c.To >= c.From ? 1 : -1;
    for (size_t i = 1; i < written.size(); ++i) {
      // Multiplying by the direction makes one check serve both ways: 99 then 98 gives -1 * -1 =
      // 1. Zero would be a repeated number and a negative result a step back. With equal ends
      // there is a single write and nothing to compare.
      EXPECT_GT((written[i] - written[i - 1]) * step, 0) << "at " << i << ": " << written[i - 1] << " then " << written[i];
      if (c.EveryNumber) {
        EXPECT_EQ(written[i], written[i - 1] + step);
      }
    }
  }
}

TEST(TweenInt, RoundsToTheNearestNumber) {
  World world;
  GameObject& owner = world.CreateObject("Label");
  int shown = -1;
  TweenInt(owner, 0, 10, 1.0f, [&](int v) { shown = v; }).SetEase(Ease::Linear);
  // Cutting off the fraction would show 2 here and 3 after the next frame.
  world.Frame(0.26f);
  EXPECT_EQ(shown, 3);  // 2.6
  world.Frame(0.1f);
  EXPECT_EQ(shown, 4);  // 3.6
}

TEST(TweenRotation, TakesTheShortestWay) {
  World world;
  GameObject& board = world.CreateObject("Board");
  Transform& t = board.GetTransform();
  // From 0 to 270 the short way is 90 degrees backwards. Halfway is -45, read as 315, whereas the
  // long way would pass 135.
  TweenLocalEuler(t, Vec3(0.0f, 270.0f, 0.0f), 1.0f).SetEase(Ease::Linear);  // a quarter turn back
  world.Frame(0.5f);
  EXPECT_NEAR(Yaw(t.LocalRotation()), 315.0f, 1e-2f);
  world.Frame(0.5f);
  EXPECT_NEAR(Yaw(t.LocalRotation()), 270.0f, 1e-2f);

  GameObject& parent = world.CreateObject("Parent");
  parent.GetTransform().SetLocalRotation(Euler(0.0f, 90.0f, 0.0f));
  t.SetParent(&parent.GetTransform(), false);
  // Clears the turn left by the first tween. The world yaw is then the parent's 90 alone.
  t.SetLocalRotation(IdentityQuat());
  // The target is a world rotation, so under a parent turned by 90 the local yaw has to end at 90
  // for the world yaw to reach 180.
  TweenRotation(t, Euler(0.0f, 180.0f, 0.0f), 1.0f).SetEase(Ease::Linear).SetDelay(0.3f);
  Frames(world, 3, 0.1f);
  EXPECT_NEAR(Yaw(t.Rotation()), 90.0f, 1e-2f);
  Frames(world, 5, 0.1f);
  // The delay took the first three frames; five more are half the duration, halfway from 90 to
  // 180.
  EXPECT_NEAR(Yaw(t.Rotation()), 135.0f, 1e-2f);
  Frames(world, 5, 0.1f);
  EXPECT_NEAR(Yaw(t.Rotation()), 180.0f, 1e-2f);
  EXPECT_NEAR(Yaw(t.LocalRotation()), 90.0f, 1e-2f);
}

TEST(TweenScale, OneAxisLeavesTheOthersAndFromToStartsAtFrom) {
  World world;
  GameObject& board = world.CreateObject("Board");
  Transform& t = board.GetTransform();
  t.SetLocalScale(Vec3(1.0f, 1.0f, 2.0f));
  // The axis is an index: 0, 1 and 2 stand for X, Y and Z.
  TweenScaleAxis(t, 2, 3.0f, 0.2f).SetEase(Ease::Linear);
  world.Frame(0.1f);
  // Keeps the tweened Z and changes the other two in mid-run. A tween writing back a whole
  // remembered vector would undo this.
  t.SetLocalScale(Vec3(0.5f, 0.7f, t.LocalScale().z));  // others change meanwhile
  world.Frame(0.1f);
  ExpectNear(t.LocalScale(), Vec3(0.5f, 0.7f, 3.0f));
  {
    LogCapture log;
    // The error below is expected, so the echo is off only around that call; the capture still
    // receives the message.
    Log::SetEchoToConsole(false);
    EXPECT_FALSE(TweenScaleAxis(t, 3, 1.0f, 0.2f).IsActive());
    Log::SetEchoToConsole(true);
    EXPECT_TRUE(log.Contains("Scale axis 3 of Board is not 0, 1 or 2; no tween was started", LogLevel::Error));
  }

  GameObject& marble = world.CreateObject("Marble");
  // The first vector is the start and the second the end, so the marble shrinks from 2 to 1.
  TweenScale(marble.GetTransform(), Vec3(2.0f), Vec3(1.0f), 0.2f);
  EXPECT_EQ(marble.GetTransform().LocalScale(), Vec3(1.0f));  // applied in the pass, not at once
  // A frame without time runs the pass with no progress, which puts the start scale in place.
  world.Frame(0.0f);
  ExpectNear(marble.GetTransform().LocalScale(), Vec3(2.0f));
  Frames(world, 2, 0.1f);
  ExpectNear(marble.GetTransform().LocalScale(), Vec3(1.0f));
}

TEST(TweenValue, ColourAlphaAndFillAmount) {
  World world;
  GameObject& owner = world.CreateObject("Line");
  Color colour(0.2f, 0.4f, 0.6f, 1.0f);
  float fill = 0.5f;
  // The colour is read afresh through the getter for each write and only its alpha replaced, which
  // is why the red set from outside further down survives.
  TweenColorAlpha(owner, [&] { return colour; }, [&](Color c) { colour = c; }, 0.25f, 0.2f).SetEase(Ease::Linear);
  // The end of 1.5 is held at 1, the most a fill can be. Halfway from 0.5 is therefore 0.75, where
  // an end of 1.5 would give 1.
  TweenFill(owner, [&] { return fill; }, [&](float f) { fill = f; }, 1.5f, 0.2f).SetEase(Ease::Linear);
  world.Frame(0.1f);
  EXPECT_NEAR(colour.a, 0.625f, 1e-5f);
  EXPECT_NEAR(fill, 0.75f, 1e-5f);
  colour.r = 0.9f;  // someone else changes the colour meanwhile
  world.Frame(0.1f);
  EXPECT_EQ(colour, Color(0.9f, 0.4f, 0.6f, 0.25f));
  EXPECT_EQ(fill, 1.0f);

  Vec3 v(0.0f);
  TweenValue(owner, [&] { return v; }, [&](Vec3 x) { v = x; }, Vec3(2.0f, 4.0f, 6.0f), 0.2f).SetEase(Ease::Linear);
  world.Frame(0.1f);
  ExpectNear(v, Vec3(1.0f, 2.0f, 3.0f));
}

}  // namespace
}  // namespace tb
