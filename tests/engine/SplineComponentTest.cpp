/*
 * Checks that a spline attached to a game object answers in world space, following the object's
 * position, rotation and scale. The fixture lays a straight track, so expected percents and
 * positions can be worked out by hand. Further tests change the pose, the points or the track
 * between queries to show that no stale curve or kept projection is used. The last test goes
 * through scene loading, where objects are placed on a named track and bad placement values are
 * reported by path.
 */
#include "engine/SplineComponent.h"

#include "engine/ComponentRegistry.h"
#include "engine/SceneFile.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include "VecExpect.h"

namespace tb {
namespace {

// The members initialize in this order, each from the one before, so they must not be rearranged.
// The track runs 20 units along +Z, so percent p lies at z = 20p.
struct SplineComponentTest : testing::Test {
  World world;
  GameObject& object = world.CreateObject("track");
  SplineComponent& spline = object.AddComponent<SplineComponent>();
  SplineComponentTest() { spline.SetPoints({{{0, 0, 0}}, {{0, 0, 10}}, {{0, 0, 20}}}); }
};

TEST_F(SplineComponentTest, EvaluatesAndProjectsInWorldSpace) {
  object.GetTransform().SetPosition({5, 1, 0});
  object.GetTransform().SetEulerAngles({0, 90, 0});  // the track now runs along world +X
  const SplineSample mid = spline.Evaluate(0.5f);
  ExpectVecNear(mid.Position, {15, 1, 0});
  ExpectVecNear(mid.Forward, {1, 0, 0});
  ExpectVecNear(mid.Rotation * Axis::Forward, mid.Forward);
  // Along the turned track the point is 12 - 5 = 7 units in, and 7 / 20 = 0.35. Its height and
  // sideways offset drop out.
  const SplineSample p = spline.Project({12, 4, -3});
  EXPECT_NEAR(p.Percent, 0.35f, 1e-3f);
  ExpectVecNear(p.Position, {12, 1, 0});
  EXPECT_NEAR(spline.Length(), 20.0f, 1e-3f);
}

TEST_F(SplineComponentTest, ScaleStretchesLengthAndTravel) {
  object.GetTransform().SetLocalScale(Vec3(2.0f));
  EXPECT_NEAR(spline.Length(), 40.0f, 1e-3f);
  // Travel takes world units: 10 of the scaled 40 are a quarter of the track.
  EXPECT_NEAR(spline.Travel(0.0f, 10.0f), 0.25f, 1e-4f);
}

TEST_F(SplineComponentTest, PlacementByPercentAndAngleSitsOnTheWall) {
  // Angle 0 is the floor below the centre line; +90 turns like a positive rotator z, which
  // rolls the right axis upward: up turns to -X and the hanging point moves to the +X wall.
  const auto floor = spline.PlaceAt(0.5f, 0.0f, 3.0f);
  ExpectVecNear(floor.Position, {0, -3, 10});
  ExpectVecNear(floor.Rotation * Axis::Up, {0, 1, 0});
  const auto wall = spline.PlaceAt(0.5f, 90.0f, 3.0f);
  ExpectVecNear(wall.Position, {3, 0, 10});
  // Up points from the wall back to the centre line, as it does on the floor.
  ExpectVecNear(wall.Rotation * Axis::Up, {-1, 0, 0});
}

TEST_F(SplineComponentTest, ChangedPointsRebuildTheCurve) {
  spline.SetPoints({{{0, 0, 0}}, {{0, 0, 4}}});
  EXPECT_NEAR(spline.Length(), 4.0f, 1e-4f);
}

// A kept answer must never outlive what it was worked out from: the point, the track's pose,
// its points, or the track asked about.
TEST_F(SplineComponentTest, AKeptProjectionAnswersAsAFreshOneWhateverMoved) {
  // One instance serves all the queries on purpose, and each step changes a single input, so an
  // answer kept too long shows up as the previous percent.
  KeptProjection kept;
  EXPECT_NEAR(kept.PercentOf(spline, {0, 0, 5}), 0.25f, 1e-3f);
  EXPECT_NEAR(kept.PercentOf(spline, {0, 0, 15}), 0.75f, 1e-3f) << "the point moved";
  object.GetTransform().SetPosition({0, 0, 10});
  // The point is the same as before, but the track now starts at z = 10, so it lies 5 / 20 along.
  EXPECT_NEAR(kept.PercentOf(spline, {0, 0, 15}), 0.25f, 1e-3f) << "the track moved";
  spline.SetPoints({{{0, 0, 0}}, {{0, 0, 40}}});
  EXPECT_NEAR(kept.PercentOf(spline, {0, 0, 15}), 0.125f, 1e-3f) << "the track's points changed";
  GameObject& other = world.CreateObject("other track");
  SplineComponent& second = other.AddComponent<SplineComponent>();
  second.SetPoints({{{0, 0, 0}}, {{0, 0, 20}}});
  // This track sits at the origin, so the unchanged point is 15 / 20 along it.
  EXPECT_NEAR(kept.PercentOf(second, {0, 0, 15}), 0.75f, 1e-3f) << "another track";
}

TEST(SplinePlacement, ContentPlacesPiecesByPercentAngleAndOffset) {
  // Comes before loading so that the component type named in the JSON can be found.
  RegisterEngineComponents();
  World world;
  const SceneFileResult r = SceneFile::LoadText(world, "level.json", R"({"name": "level", "objects": [
      {"name": "Track", "position": [0, 10, 0], "components": [
        {"type": "SplineComponent", "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 40]}]}]},
      {"name": "Gate", "onSpline": {"spline": "Track", "percent": 0.25, "angle": 90, "offset": 4}},
      {"name": "Late", "onSpline": {"spline": "Track", "percent": 1.5}},
      {"name": "Odd", "onSpline": {"spline": "Track", "angle": "left"}}
    ]})");
  // Bad placements on two objects don't make the whole load fail.
  ASSERT_TRUE(r.Loaded);
  GameObject* gate = world.Find("Gate");
  ASSERT_NE(gate, nullptr);
  // A quarter of 40 units gives z = 10, the track's own height gives y = 10, and angle 90 turns
  // the offset of 4 towards +X.
  ExpectVecNear(gate->GetTransform().Position(), {4, 10, 10});
  ExpectVecNear(gate->GetTransform().Up(), {-1, 0, 0});
  std::vector<std::string> errors;
  for (const auto& e : r.Errors) errors.push_back(e.ToString());
  // The whole list is compared, so order matters too. A missing percent is an error, while "Late"
  // leaves out angle and offset without complaint.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "level.json: objects[2].onSpline.percent: expected a number in 0..1, got 1.5",
                        "level.json: objects[3].onSpline.percent: expected a number in 0..1, got nothing",
                        "level.json: objects[3].onSpline.angle: expected a number, got \"left\"",
                    }));
}

}  // namespace
}  // namespace tb
