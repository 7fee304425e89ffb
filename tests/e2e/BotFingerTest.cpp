// The autopilot's finger against the tube's drag rule (a press re-reads the rider's angle;
// while held the angle follows the finger's accepted movement times the side speed, and a
// move past a limit is not accepted), played out on the engine's input frame by frame.

#include "bot/BotFinger.h"
#include "engine/Input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tb {
namespace {

// The drag rule as the rider reads the finger, one frame at a time.
struct DragRule {
  float SideSpeed = 100.0f;
  float Low = -80.0f, High = 80.0f;
  float Angle = 0.0f;
  float LastX = 0.0f;
  void Frame(const InputState& input, const ScreenState& screen) {
    const float x = input.PointerPosition().x / static_cast<float>(screen.Width);
    if (input.ButtonDown()) {
      LastX = x;
    } else if (input.ButtonHeld()) {
      const float candidate = Angle + (x - LastX) * SideSpeed;
      if (candidate >= Low && candidate <= High) {
        Angle = candidate;
        LastX = x;
      }
    }
  }
};

struct Rig {
  InputState input;
  ScreenState screen;
  DragRule rider;
  BotFinger finger;
  int presses = 0;
  // Frames of steering toward `wanted`; the rider answers one frame late, as after a step.
  void Steer(float wanted, int frames) {
    for (int i = 0; i < frames; ++i) {
      finger.Steer(input, screen, rider.Angle, wanted, 1.0f / 300.0f, 0.75f);
      input.BeginFrame();
      presses += input.ButtonDown() ? 1 : 0;
      rider.Frame(input, screen);
    }
  }
};

TEST(BotFingerTest, ReachesAnAngleBeyondOneSwipeByPressingAgainAtTheMiddle) {
  Rig rig;
  rig.Steer(70.0f, 120);
  EXPECT_NEAR(rig.rider.Angle, 70.0f, 1.0f);
  EXPECT_GE(rig.presses, 2) << "half a screen of drag gives only 50 degrees";
  EXPECT_GT(rig.finger.ViewportX(), rig.finger.Edge);
  EXPECT_LT(rig.finger.ViewportX(), 1.0f - rig.finger.Edge);

  rig.Steer(-30.0f, 120);
  EXPECT_NEAR(rig.rider.Angle, -30.0f, 1.0f);
}

TEST(BotFingerTest, AfterPushingAtALimitItTurnsBackAtOnce) {
  Rig rig;
  rig.rider.High = 40.0f;
  rig.Steer(75.0f, 90);
  EXPECT_NEAR(rig.rider.Angle, 40.0f, 2.0f) << "held at the limit";
  const float before = rig.rider.Angle;
  rig.Steer(0.0f, 6);
  EXPECT_LT(rig.rider.Angle, before - 5.0f) << "no dead stretch of finger before the rider answers";
  rig.Steer(0.0f, 60);
  EXPECT_NEAR(rig.rider.Angle, 0.0f, 1.0f);
}

TEST(BotFingerTest, ATapIsADownThenAnUp) {
  Rig rig;
  rig.finger.Tap(rig.input, {100.0f, 200.0f});
  rig.input.BeginFrame();
  EXPECT_TRUE(rig.input.ButtonDown());
  rig.finger.Lift(rig.input);
  rig.input.BeginFrame();
  EXPECT_TRUE(rig.input.ButtonUp());
  EXPECT_FALSE(rig.finger.Held());
}

}  // namespace
}  // namespace tb
