// The autopilot's projections of still points over a window that slides along the track give
// what a fresh projection gives, frame after frame: on a hairpin, where a point's nearest
// place jumps to the returning stretch as the window reaches it, for points behind, beside
// and beyond the window, and after the track is moved or reshaped.

#include "bot/TrackProjections.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tb {
namespace {

struct TrackProjectionsTest : testing::Test {
  World world;
  GameObject& object = world.CreateObject("track");
  SplineComponent& track = object.AddComponent<SplineComponent>();
  std::vector<Vec3> points;

  TrackProjectionsTest() {
    // Out along +Z, round a bend, back along -Z eight units to the side.
    track.SetPoints({{{0, 0, 0}}, {{0, 0, 20}}, {{0, 0, 40}}, {{4, 0, 48}}, {{8, 0, 40}}, {{8, 0, 20}}, {{8, 0, 0}}});
    for (float z = -6.0f; z <= 54.0f; z += 3.0f) {
      for (float x : {-3.0f, 2.5f, 4.0f, 6.0f, 11.0f}) points.emplace_back(x, 1.5f, z);
    }
  }

  /// `kept` is as near to `p` as the fresh answer, on the track, inside the window, and (but
  /// where two places are equally near, as on the hairpin's axis) the same place.
  void ExpectSameNearest(Vec3 p, const SplineSample& kept, const SplineSample& fresh, float from, float to, const std::string& what) {
    const float dKept = glm::length(p - kept.Position), dFresh = glm::length(p - fresh.Position);
    ASSERT_NEAR(dKept, dFresh, 1e-4f) << what << " point " << p.x << "," << p.z;
    ASSERT_GE(kept.Percent, std::clamp(std::min(from, to), 0.0f, 1.0f)) << what;
    ASSERT_LE(kept.Percent, std::clamp(std::max(from, to), 0.0f, 1.0f)) << what;
    ASSERT_NEAR(glm::length(track.EvaluatePosition(kept.Percent) - kept.Position), 0.0f, 1e-2f) << what;
    if (std::abs(p.x - 4.0f) > 0.5f) {
      ASSERT_NEAR(glm::length(kept.Position - fresh.Position), 0.0f, 1e-3f) << what << " point " << p.x << "," << p.z;
      ASSERT_NEAR(glm::dot(kept.Forward, fresh.Forward), 1.0f, 1e-4f) << what;
    }
  }

  /// Slides the window [at - 0.05, at + 0.2] from one end to the other, comparing every point
  /// with a fresh projection each step.
  void SlideAndCompare(TrackProjections& cache, const std::string& what) {
    for (float at = 0.0f; at <= 1.0f; at += 0.004f) {
      const float from = at - 0.05f, to = at + 0.2f;
      for (const Vec3& p : points) {
        const SplineSample fresh = track.Project(p, from, to);
        const SplineSample kept = cache.Project(track, p, from, to);
        ExpectSameNearest(p, kept, fresh, from, to, what + " at " + std::to_string(at));
      }
      cache.Sweep();
    }
  }
};

TEST_F(TrackProjectionsTest, AnswersAsAFreshProjectionWhileTheWindowSlides) {
  TrackProjections cache;
  SlideAndCompare(cache, "first pass");
  // Answers inside the window are kept: it moves little between frames.
  EXPECT_GT(cache.Reused(), 2000u);

  object.GetTransform().SetPosition({3, -2, 5});
  object.GetTransform().SetEulerAngles({0, 30, 0});
  SlideAndCompare(cache, "the track moved and turned");

  track.SetPoints({{{0, 0, 0}}, {{0, 0, 30}}, {{5, 0, 50}}, {{10, 0, 30}}, {{10, 0, 0}}});
  SlideAndCompare(cache, "the track reshaped");

  object.GetTransform().SetLocalScale(Vec3(1.5f));
  SlideAndCompare(cache, "the track scaled");
}

TEST_F(TrackProjectionsTest, AWindowThatJumpsOrRunsBackwardIsAnsweredAfresh) {
  TrackProjections cache;
  const std::vector<std::pair<float, float>> windows = {{0.0f, 0.3f}, {0.6f, 0.9f}, {0.1f, 0.5f}, {0.45f, 0.55f}, {0.0f, 1.0f}, {0.9f, 0.2f}, {-1.0f, 2.0f}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& [from, to] : windows) {
      for (const Vec3& p : points) {
        const SplineSample fresh = track.Project(p, from, to);
        const SplineSample kept = cache.Project(track, p, from, to);
        ExpectSameNearest(p, kept, fresh, from, to, std::to_string(from) + ".." + std::to_string(to));
      }
    }
  }
}

}  // namespace
}  // namespace tb
