/*
 * Checks the rotation helpers, the yaw reading and the colour gradient against hand-worked values.
 * Rotations are mostly judged by where they send a vector, because one rotation can have several
 * sets of angles, and a quaternion and its negation turn alike.
 */
#include "engine/Math.h"

#include <gtest/gtest.h>

#include "VecExpect.h"

namespace tb {
namespace {

TEST(Math, EulerAxesFollowTheGameConventions) {
  // A positive x tilts forward downward; a positive y turns forward to the right; a positive
  // z rolls the right axis upward.
  ExpectVecNear(Euler(90, 0, 0) * Axis::Forward, {0, -1, 0});
  ExpectVecNear(Euler(0, 90, 0) * Axis::Forward, {1, 0, 0});
  ExpectVecNear(Euler(0, 0, 90) * Axis::Right, {0, 1, 0});
  // Z is applied first, then X, then Y.
  const Quat q = Euler(30, 40, 50);
  // A product of quaternions applies its rightmost factor first, so the roll of 50 about forward
  // stands last.
  const Quat manual = AngleAxis(40, Axis::Up) * AngleAxis(30, Axis::Right) * AngleAxis(50, Axis::Forward);
  ExpectVecNear(q * Vec3(1, 2, 3), manual * Vec3(1, 2, 3));
}

TEST(Math, EulerReadsBackInZeroTo360) {
  struct Case {
    Vec3 in, out;
  };
  // Angles come back wrapped by whole turns: 400 reads as 400 - 360 = 40, and -10 as 350.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},       {{10, 20, 30}, {10, 20, 30}},   {{-10, 0, 0}, {350, 0, 0}},
      {{0, -90, 0}, {0, 270, 0}},   {{0, 0, -10}, {0, 0, 350}},     {{45, 400, 0}, {45, 40, 0}},
      {{-30, -60, -90}, {330, 300, 270}},
  };
  for (const Case& c : cases) {
    const Vec3 e = ToEuler(Euler(c.in));
    SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
    ExpectVecNear(e, c.out, 2e-3f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
  }
}

TEST(Math, EulerRoundTripsAnyRotationIncludingStraightUp) {
  // At x = -90 and 90, y and z turn about the same line, so the angles read back may differ from
  // those given; only the rotation must survive.
  for (float x : {-90.0f, -89.0f, -45.0f, 0.0f, 60.0f, 89.5f, 90.0f}) {
    for (float y : {0.0f, 123.0f, 300.0f}) {
      for (float z : {0.0f, 45.0f, 200.0f}) {
        const Quat q = Euler(x, y, z);
        const Quat back = Euler(ToEuler(q));
        SCOPED_TRACE(testing::Message() << x << "," << y << "," << z);
        ExpectVecNear(back * Vec3(1, 2, 3), q * Vec3(1, 2, 3), 5e-3f);
      }
    }
  }
}

TEST(Math, LookRotationFacesForwardWithUpInPlane) {
  const Vec3 f = glm::normalize(Vec3(1, -0.5f, 2));
  const Quat q = LookRotation(f, Axis::Up);
  ExpectVecNear(q * Axis::Forward, f);
  EXPECT_NEAR(glm::dot(q * Axis::Right, Axis::Up), 0.0f, 1e-5f);  // no roll
  EXPECT_GT((q * Axis::Up).y, 0.0f);
  // Degenerate inputs stay finite.
  const Quat straightUp = LookRotation(Axis::Up, Axis::Up);
  ExpectVecNear(straightUp * Axis::Forward, Axis::Up);
  // A zero vector has no direction to face, so the result is no rotation at all.
  EXPECT_EQ(LookRotation(Vec3(0), Axis::Up), IdentityQuat());
}

TEST(Math, FromToAndYaw) {
  ExpectVecNear(FromToRotation(Axis::Up, Axis::Right) * Axis::Up, Axis::Right);
  // Opposite vectors leave the turning axis open, so only the end point is checked.
  ExpectVecNear(FromToRotation(Axis::Up, -Axis::Up) * Axis::Up, -Axis::Up);
  EXPECT_NEAR(Yaw(Euler(20, 135, 10)), 135.0f, 1e-3f);
  EXPECT_NEAR(Yaw(LookRotation(Vec3(-1, 0, 0))), 270.0f, 1e-3f);
}

TEST(Math, GradientBlendsColourAndAlphaKeys) {
  Gradient g;
  g.ColorKeys = {{0.0f, Color(1, 0, 0)}, {1.0f, Color(0, 0, 1)}};
  // Alpha has key times of its own: 0.25 lies halfway between 0 and 0.5, so alpha is halfway from
  // 1 to 0.
  g.AlphaKeys = {{0.0f, 1.0f}, {0.5f, 0.0f}};
  const Color mid = g.Evaluate(0.5f);
  EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.b, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.a, 0.0f, 1e-5f);
  EXPECT_NEAR(g.Evaluate(0.25f).a, 0.5f, 1e-5f);
  EXPECT_EQ(Gradient{}.Evaluate(0.3f), Color(1, 1, 1, 1));
}

}  // namespace
}  // namespace tb
