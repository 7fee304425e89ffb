// The projectile toolkit: the arc launch velocity really reaches its end point (on paper and
// for a body under the physics world's gravity), and the predictor's markers sit on the arc.

#include "game/GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "game/voxel/ProjectileMath.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"
#include "render/MeshRenderer.h"

#include "VecExpect.h"

#include <cmath>

namespace tb::test {
namespace {

// Checks two pieces of projectile code against the same free-flight formula, p(t) = start + v t +
// g t² / 2. The launch velocity is tested first on paper over a table of arcs, then by flying a
// rigid body in a world stepped at 0.02 s, and last with input that has no arc. The predictor
// tests build a component with a chosen marker count and interval, call Render, and compare marker
// positions and visibility with what the formula and the hide calls demand.
struct ArcCase {
  const char* Name;
  Vec3 Start, End;
  float Curve;
};

// Curve is stored positive and negated by the test, because an arc under downward gravity needs a
// negative quadratic coefficient.
const ArcCase kArcs[] = {
    {"level, ahead", {0, 2, 0}, {0, 2, 40}, 0.009f},
    {"down and to the side", {-2, 1, 3}, {5, -4, 35}, 0.009f},
    {"up onto a tall creature", {1, -3, 60}, {-1, 6, 95}, 0.02f},
    {"flat and fast", {0, 0, 0}, {10, 1, -10}, 0.001f},
};

class ProjectileMathTest : public GameTest {};

TEST_F(ProjectileMathTest, TheArcPassesThroughItsEndAlongTheParabola) {
  const float g = -9.81f;
  for (const ArcCase& c : kArcs) {
    SCOPED_TRACE(c.Name);
    const float a = -c.Curve;
    const Vec3 v = ProjectileMath::ArcLaunchVelocity(c.Start, c.End, a, g);
    const Vec2 flat(c.End.x - c.Start.x, c.End.z - c.Start.z);
    const float d = glm::length(flat);
    const float h = glm::length(Vec2(v.x, v.z));
    // With s = h t, the drop g t² / 2 equals a s² only if h² = g / (2a). Both are negative, so the
    // root is real: -9.81 / -0.018 = 545, giving h of about 23.3.
    EXPECT_NEAR(h, std::sqrt(g / (2.0f * a)), 1e-3f);
    EXPECT_NEAR(glm::dot(Vec2(v.x, v.z) / h, flat / d), 1.0f, 1e-5f) << "heads straight for the end";
    // Free flight: p(t) = start + v t + g t² / 2; at s = h t along the ground the height is
    // a s² + b s, and at s = d the body is at the end.
    const float b = (c.End.y - c.Start.y) / d - a * d;
    for (float s : {0.25f * d, 0.5f * d, d}) {
      const float t = s / h;
      const Vec3 p = c.Start + v * t + Vec3(0.0f, 0.5f * g * t * t, 0.0f);
      EXPECT_NEAR(p.y - c.Start.y, a * s * s + b * s, 1e-3f * d);
    }
    const float t = d / h;
    ExpectVecNear(c.Start + v * t + Vec3(0.0f, 0.5f * g * t * t, 0.0f), c.End, 1e-3f * d);
  }
}

TEST_F(ProjectileMathTest, ABodyLaunchedOnTheArcFliesThroughTheEnd) {
  World world;
  HeadlessRunner run(world, 0.02f);
  const Vec3 start(0.0f, 2.0f, 0.0f), end(3.0f, -1.0f, 30.0f);
  GameObject& ball = world.CreateObject("Ball");
  ball.GetTransform().SetPosition(start);
  ball.AddComponent<SphereCollider>().SetRadius(0.1f);
  Rigidbody& body = ball.AddComponent<Rigidbody>();
  body.SetVelocity(ProjectileMath::ArcLaunchVelocity(start, end, -0.009f));

  // Where the body crosses the end's depth, between the two frames around it.
  Vec3 before = start, crossing(0.0f);
  bool crossed = false;
  // The flight covers about 30.1 units of ground at 23.3 per second, so it crosses near frame 65;
  // 150 frames only bound the loop.
  for (int i = 0; i < 150 && !crossed; ++i) {
    run.Frames(1);
    const Vec3 now = ball.GetTransform().Position();
    if (now.z >= end.z) {
      // The body moves about 0.46 in z per frame, more than the 0.2 tolerance, so the raw frame
      // position would be too coarse. The divisor is positive because `before` is still short of
      // end.z.
      crossing = glm::mix(before, now, (end.z - before.z) / (now.z - before.z));
      crossed = true;
    }
    before = now;
  }
  ASSERT_TRUE(crossed);
  // The physics step integrates gravity in 0.02 s slices: a little below the exact arc.
  ExpectVecNear(crossing, end, 0.2f);
}

// Each case breaks h² = g / (2a) or the heading: no ground direction, a negative quotient (-9.81 /
// 0.018), and a zero one. The result is then exactly zero, not NaN.
TEST_F(ProjectileMathTest, NoArcWithoutAGroundDistanceOrWithTheWrongBend) {
  EXPECT_EQ(ProjectileMath::ArcLaunchVelocity({1, 0, 1}, {1, 5, 1}, -0.009f, -9.81f), Vec3(0.0f)) << "straight up";
  EXPECT_EQ(ProjectileMath::ArcLaunchVelocity({0, 0, 0}, {0, 0, 10}, 0.009f, -9.81f), Vec3(0.0f)) << "bends upward";
  EXPECT_EQ(ProjectileMath::ArcLaunchVelocity({0, 0, 0}, {0, 0, 10}, -0.009f, 0.0f), Vec3(0.0f)) << "no gravity";
}

class TrajectoryPredictorTest : public GameTest {
 protected:
  // A negative count or interval keeps the component's default. The batch holds back creation
  // until the fields are set, since the markers are made from them.
  TrajectoryPredictor& Make(int count, float interval) {
    GameObject& marker = world.CreateTemplateObject("Dot");
    marker.AddComponent<MeshRenderer>();
    world.BeginCreationBatch();
    TrajectoryPredictor& p = world.CreateObject("Predictor").AddComponent<TrajectoryPredictor>();
    p.MarkerPrefab = &marker;
    if (count >= 0) p.MaxMarkerCount = count;
    if (interval >= 0.0f) p.MarkerInterval = interval;
    world.EndCreationBatch();
    return p;
  }
  static int Shown(const TrajectoryPredictor& p) {
    int n = 0;
    for (const auto& m : p.Markers()) n += m && m->ActiveSelf();
    return n;
  }
  World world;
};

TEST_F(TrajectoryPredictorTest, MakesItsMarkersHiddenBelowItself) {
  TrajectoryPredictor& p = Make(-1, -1.0f);
  EXPECT_EQ(p.MaxMarkerCount, 32);
  EXPECT_FLOAT_EQ(p.MarkerInterval, 0.05f);
  ASSERT_EQ(p.Markers().size(), 32u);
  EXPECT_EQ(p.GetTransform().ChildCount(), 32);
  EXPECT_EQ(Shown(p), 0);
}

// Marker i stands at time i * interval, so the first sits on the origin. The last, at t = 0.4, is
// at (1, 2 + 1.6 - 0.8, 3 + 8) = (1, 2.8, 11).
TEST_F(TrajectoryPredictorTest, PlacesEachMarkerWhereTheBodyIsAtItsTime) {
  Physics::SetGravity({0.0f, -10.0f, 0.0f});
  TrajectoryPredictor& p = Make(5, 0.1f);
  const Vec3 origin(1.0f, 2.0f, 3.0f), v(0.0f, 4.0f, 20.0f);
  p.Render(origin, v, 6.0f);
  ASSERT_EQ(Shown(p), 5);
  for (int i = 0; i < 5; ++i) {
    const float t = 0.1f * static_cast<float>(i);
    ExpectVecNear(p.Markers()[static_cast<size_t>(i)]->GetTransform().Position(), origin + v * t - Vec3(0.0f, 5.0f * t * t, 0.0f));
  }
  const Vec3 last = p.Markers().back()->GetTransform().Position();
  p.Render(origin, v, 60.0f);
  ExpectVecNear(p.Markers().back()->GetTransform().Position(), last);  // the distance changes nothing
}

TEST_F(TrajectoryPredictorTest, HidesOnRequestAndWhenDisabledOrDeactivated) {
  TrajectoryPredictor& p = Make(4, 0.05f);
  p.Render(Vec3(0.0f), Vec3(0, 0, 10), 6.0f);
  p.HideMarkers();
  EXPECT_EQ(Shown(p), 0);

  // Shown again first, so that the next check has visible markers to lose.
  p.Render(Vec3(0.0f), Vec3(0, 0, 10), 6.0f);
  p.SetEnabled(false);
  EXPECT_EQ(Shown(p), 0);
  p.SetEnabled(true);

  p.Render(Vec3(0.0f), Vec3(0, 0, 10), 6.0f);
  p.GetGameObject().SetActive(false);
  p.GetGameObject().SetActive(true);
  // Shown reads each marker's own active flag, which a parent's deactivation does not clear, so
  // the markers must have been hidden themselves.
  EXPECT_EQ(Shown(p), 0) << "the old row does not come back with the object";
}

}  // namespace
}  // namespace tb::test
