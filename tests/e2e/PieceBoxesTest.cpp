// What the autopilots are shown about a piece's boxes before they project it holds for every
// point of the box: a box shown to keep out of reach has every corner farther from its
// nearest place on the window than the reach, and a box shown to have its nearest places
// outside a stretch has every corner's nearest place outside it, however the window slides
// along a track that doubles back, for boxes beside, behind, beyond and across it.

#include "bot/PieceBoxes.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "physics/BoxCollider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

struct PieceBoxesTest : testing::Test {
  World world;
  SplineComponent& track = world.CreateObject("track").AddComponent<SplineComponent>();
  std::vector<BoxCollider*> boxes;

  PieceBoxesTest() {
    // Out along +Z, round a bend, back along -Z eight units to the side.
    track.SetPoints({{{0, 0, 0}}, {{0, 0, 20}}, {{0, 0, 40}}, {{4, 0, 48}}, {{8, 0, 40}}, {{8, 0, 20}}, {{8, 0, 0}}});
    int n = 0;
    for (float z = -8.0f; z <= 56.0f; z += 4.0f) {
      for (float x : {-9.0f, -3.0f, 2.0f, 4.0f, 6.0f, 13.0f}) {
        GameObject& o = world.CreateObject("box" + std::to_string(n++));
        o.GetTransform().SetPosition({x, 1.0f, z});
        o.GetTransform().SetEulerAngles({0.0f, 15.0f * static_cast<float>(n % 5), 0.0f});
        BoxCollider& box = o.AddComponent<BoxCollider>();
        box.SetSize({1.0f + static_cast<float>(n % 3), 1.5f, 0.5f + static_cast<float>(n % 4)});
        boxes.push_back(&box);
      }
    }
  }

  static std::vector<Vec3> Corners(const PieceBoxes::Box& b) {
    std::vector<Vec3> out{b.Centre};
    for (int i = 0; i < 8; ++i) {
      out.push_back(b.Centre + b.Half[0] * ((i & 1) ? 1.0f : -1.0f) + b.Half[1] * ((i & 2) ? 1.0f : -1.0f) +
                    b.Half[2] * ((i & 4) ? 1.0f : -1.0f));
    }
    return out;
  }
};

TEST_F(PieceBoxesTest, ABoxShownOutOfReachHasNoPointWithinReachOfItsPlace) {
  int shown = 0;
  for (float at = 0.0f; at <= 1.0f; at += 0.01f) {
    const float from = std::max(at - 0.05f, 0.0f), to = std::min(at + 0.25f, 1.0f);
    const std::vector<Vec3> on{track.Project(track.EvaluatePosition(at), from, to).Position};
    for (const BoxCollider* box : boxes) {
      for (const float reach : {1.0f, 3.0f, 6.0f}) {
        if (!PieceBoxes::FarFromTrack({box}, track, from, to, reach, on)) continue;
        ++shown;
        for (const Vec3& p : Corners(PieceBoxes::Of(*box))) {
          const SplineSample s = track.Project(p, from, to);
          ASSERT_GT(glm::length(p - s.Position), reach) << box->GetGameObject().Name() << " at " << at;
        }
      }
    }
  }
  EXPECT_GT(shown, 100) << "the far boxes are shown so";
}

TEST_F(PieceBoxesTest, ABoxShownToLieOutsideAStretchHasEveryPlaceOutsideIt) {
  int shown = 0;
  for (float at = 0.0f; at <= 0.8f; at += 0.01f) {
    const float from = std::max(at - 0.05f, 0.0f), to = std::min(at + 0.25f, 1.0f);
    const Vec3 on = track.EvaluatePosition(at);
    // The stretch up to a little before the window's end, the witness near the end; and the
    // stretch after a little past its start, the witness near the start.
    struct Case {
      float A, B, Witness;
    };
    for (const Case c : {Case{from, to - 0.05f, to - 0.01f}, Case{from + 0.06f, to, from + 0.01f}}) {
      for (const BoxCollider* box : boxes) {
        if (!PieceBoxes::NearestOutside({box}, track, c.A, c.B, track.EvaluatePosition(c.Witness), 0.05f, on)) continue;
        ++shown;
        for (const Vec3& p : Corners(PieceBoxes::Of(*box))) {
          const float percent = track.Project(p, from, to).Percent;
          ASSERT_TRUE(percent < c.A || percent > c.B) << box->GetGameObject().Name() << " at " << at << ": " << percent;
        }
      }
    }
  }
  EXPECT_GT(shown, 50) << "boxes well past the stretch are shown so";
}

TEST_F(PieceBoxesTest, DistanceToABoxIsZeroInsideAndGrowsAlongItsAxes) {
  const PieceBoxes::Box b = PieceBoxes::Of(*boxes[0]);
  EXPECT_FLOAT_EQ(PieceBoxes::Distance(b.Centre, b), 0.0f);
  const Vec3 axis = glm::normalize(b.Half[0]);
  EXPECT_NEAR(PieceBoxes::Distance(b.Centre + b.Half[0] + axis * 2.0f, b), 2.0f, 1e-4f);
  EXPECT_NEAR(PieceBoxes::Distance(b.Centre + b.Half[0] + b.Half[1] + axis * 3.0f + glm::normalize(b.Half[1]) * 4.0f, b), 5.0f, 1e-4f);
}

}  // namespace
}  // namespace tb
