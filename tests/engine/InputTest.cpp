#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(Input, PressHoldReleaseAreSeenOnceEach) {
  World world;
  ScriptedFinger finger(world);
  finger.PressAt(0.25f);
  world.Frame(0.02f);
  EXPECT_TRUE(Input::GetMouseButtonDown());
  EXPECT_TRUE(Input::GetMouseButton());
  EXPECT_NEAR(Input::MousePosition().x, 0.25f * 540.0f, 1e-3f);
  finger.MoveTo(0.75f);
  world.Frame(0.02f);
  EXPECT_FALSE(Input::GetMouseButtonDown());
  EXPECT_TRUE(Input::GetMouseButton());
  EXPECT_NEAR(Input::MousePosition().x, 0.75f * 540.0f, 1e-3f);
  finger.Release();
  world.Frame(0.02f);
  EXPECT_TRUE(Input::GetMouseButtonUp());
  EXPECT_FALSE(Input::GetMouseButton());
  world.Frame(0.02f);
  EXPECT_FALSE(Input::GetMouseButtonUp());
}

TEST(Input, ATapWithinOneFrameIsStillAPressAndARelease) {
  World world;
  ScriptedFinger finger(world);
  finger.PressAt(0.5f);
  finger.Release();
  world.GetInput().KeyDown(Key::Escape);
  world.GetInput().KeyUp(Key::Escape);
  world.Frame(0.02f);
  EXPECT_TRUE(Input::GetMouseButtonDown());
  EXPECT_TRUE(Input::GetMouseButtonUp());
  EXPECT_FALSE(Input::GetMouseButton());
  EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
  EXPECT_TRUE(Input::GetKey(Key::Escape));
  world.Frame(0.02f);
  EXPECT_FALSE(Input::GetKey(Key::Escape));
}

TEST(Camera, ViewportConversionsAndRaysAgree) {
  World world;
  GameObject& camObject = world.CreateObject("cam");
  camObject.SetTag("MainCamera");
  Camera& cam = camObject.AddComponent<Camera>();
  camObject.GetTransform().SetPosition({0, 2, -10});
  camObject.GetTransform().SetEulerAngles({15, 30, 0});
  EXPECT_EQ(Camera::Main(), &cam);

  // The screen centre looks straight along the camera's forward.
  const Ray centre = cam.ScreenPointToRay({270, 585});
  EXPECT_NEAR(glm::dot(centre.Direction, camObject.GetTransform().Forward()), 1.0f, 1e-5f);

  // A world point maps to the viewport and back; its ray passes through it.
  const Transform& t = camObject.GetTransform();
  const Vec3 p = t.Position() + t.Forward() * 10.0f + t.Right() * 1.0f + t.Up() * 0.5f;
  const Vec3 v = cam.WorldToViewportPoint(p);
  EXPECT_GT(v.x, 0.0f);
  EXPECT_LT(v.x, 1.0f);
  const Vec3 back = cam.ViewportToWorldPoint(v);
  EXPECT_NEAR(glm::distance(back, p), 0.0f, 1e-3f);
  const Ray r = cam.ViewportPointToRay(Vec2(v));
  const Vec3 toP = glm::normalize(p - r.Origin);
  EXPECT_NEAR(glm::dot(toP, r.Direction), 1.0f, 1e-5f);

  // A point to the camera's right lands on the right half of the screen.
  const Vec3 right = camObject.GetTransform().Position() + camObject.GetTransform().Forward() * 10.0f +
                     camObject.GetTransform().Right() * 2.0f;
  EXPECT_GT(cam.WorldToViewportPoint(right).x, 0.5f);
  EXPECT_NEAR(cam.ScreenToViewportPoint({540, 0, 0}).x, 1.0f, 1e-6f);
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
  Random::SetSeed(42);
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) first.push_back(Random::Range(-2.0f, 3.0f));
  Random::SetSeed(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Range(-2.0f, 3.0f), first[static_cast<size_t>(i)]);
  for (int i = 0; i < 2000; ++i) {
    const float f = Random::Range(-2.0f, 3.0f);
    EXPECT_GE(f, -2.0f);
    EXPECT_LE(f, 3.0f);
    const int n = Random::Range(0, 3);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 3);
    EXPECT_LE(glm::length(Random::InsideUnitSphere()), 1.0f);
  }
  EXPECT_EQ(Random::Range(5, 5), 5);
}

// A seed must give the same points in the browser build (clang) as on the desktop (gcc), and
// the two compilers evaluate a call's arguments in opposite orders: points are drawn in one
// fixed order, z first.
TEST(Random, PointsDrawTheirCoordinatesInOneOrderWhateverTheCompiler) {
  Random::SetSeed(9);
  const float z = Random::Range(4.0f, 5.0f), y = Random::Range(2.0f, 3.0f), x = Random::Range(0.0f, 1.0f);
  Random::SetSeed(9);
  EXPECT_EQ(Random::InBox(Vec3(0.0f, 2.0f, 4.0f), Vec3(1.0f, 3.0f, 5.0f)), Vec3(x, y, z));
  // A seed whose first draw falls inside the sphere: that draw is the point.
  for (uint32_t seed = 1;; ++seed) {
    Random::SetSeed(seed);
    const float sz = Random::Range(-1.0f, 1.0f), sy = Random::Range(-1.0f, 1.0f), sx = Random::Range(-1.0f, 1.0f);
    if (sx * sx + sy * sy + sz * sz > 1.0f) continue;
    Random::SetSeed(seed);
    EXPECT_EQ(Random::InsideUnitSphere(), Vec3(sx, sy, sz));
    break;
  }
}

}  // namespace
}  // namespace tb
