/*
 * Checks three parts of drawing that need no graphics device: the ribbon a LineRenderer builds
 * from its points for a given eye position, the quality levels, and the fog formula. The ribbon
 * tests read the mesh that BuildRibbon returns, which holds two vertices per point.
 * QualitySettings is static state shared by the whole program, so its test resets it before and
 * after; the others use objects of their own.
 */
#include "engine/World.h"
#include "render/LineRenderer.h"
#include "render/QualitySettings.h"
#include "render/RenderSettings.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(RenderLineTest, RibbonFacesTheViewerWithTaperedWidthAndTexturedLength) {
  World world;
  auto& line = world.CreateObject("Path").AddComponent<LineRenderer>();
  line.SetPositions({{0, 0, 0}, {0, 0, 2}, {0, 0, 4}});
  line.StartWidth = 1.0f;
  line.EndWidth = 0.5f;
  line.StartColor = Color(1, 0, 0, 1);
  line.EndColor = Color(0, 0, 1, 0);
  line.TextureMode = LineTextureMode::Tile;
  // The eye is above the middle of the line, so the ribbon should lie flat with its fronts up.
  const Vec3 eye(0, 10, 2);
  const MeshData& m = line.BuildRibbon(eye);
  // Three points give 3 * 2 vertices, and the two stretches between them two triangles each.
  ASSERT_EQ(m.Positions.size(), 6u);
  ASSERT_EQ(m.TriangleCount(), 4u);
  EXPECT_NEAR(glm::distance(m.Positions[0], m.Positions[1]), 1.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(m.Positions[4], m.Positions[5]), 0.5f, 1e-4f);
  // Vertex 2 is the first of the second point, which lies 2 units along the line.
  EXPECT_FLOAT_EQ(m.UVs[2].x, 2.0f) << "tiled: one texture repeat per world unit";
  EXPECT_EQ(m.Colors[0], Color(1, 0, 0, 1));
  EXPECT_EQ(m.Colors[5], Color(0, 0, 1, 0));
  for (size_t t = 0; t < m.Indices.size(); t += 3) {
    const Vec3 a = m.Positions[m.Indices[t]], b = m.Positions[m.Indices[t + 1]], c = m.Positions[m.Indices[t + 2]];
    // The cross product gives the front's direction, and a positive product with the way to the
    // eye means the viewer sees that front.
    EXPECT_GT(glm::dot(glm::cross(c - a, b - a), eye - a), 0.0f);
  }
  line.TextureMode = LineTextureMode::Stretch;
  // Stretched, U runs from 0 to 1 over the whole line whatever its length, so the last point has 1
  // where tiling would give 4.
  EXPECT_FLOAT_EQ(line.BuildRibbon(eye).UVs[4].x, 1.0f);
}

TEST(RenderLineTest, PointsInOwnSpaceFollowTheObjectAndOddIndicesAreIgnored) {
  World world;
  GameObject& o = world.CreateObject("Path");
  o.GetTransform().SetPosition(Vec3(10, 0, 0));
  auto& line = o.AddComponent<LineRenderer>();
  line.UseWorldSpace = false;
  // Setting the count makes room for the points; SetPosition does not grow the list, so indices 7
  // and -1 change nothing.
  line.SetPositionCount(2);
  line.SetPosition(1, Vec3(0, 0, 5));
  line.SetPosition(7, Vec3(9, 9, 9));
  line.SetPosition(-1, Vec3(9, 9, 9));
  EXPECT_EQ(line.PositionCount(), 2);
  EXPECT_EQ(line.GetPosition(7), Vec3(0.0f));
  const MeshData& m = line.BuildRibbon(Vec3(10, 10, 0));
  ASSERT_EQ(m.Positions.size(), 4u);
  // Vertices 2 and 3 lie on either side of the second point, so their mean is its centre: the
  // object's x 10 plus the point's 0.
  EXPECT_NEAR((m.Positions[2].x + m.Positions[3].x) * 0.5f, 10.0f, 1e-4f);
  EXPECT_NEAR(m.Positions[2].z, 5.0f, 1e-4f);
  // A single point has no direction to give the ribbon a width across, so the result is empty.
  line.SetPositionCount(1);
  EXPECT_TRUE(line.BuildRibbon(Vec3(0, 10, 0)).Positions.empty());
}

TEST(RenderLineTest, QualityLevelsSwitchAtRunTimeWithinTheirList) {
  QualitySettings::Reset();
  ASSERT_GE(QualitySettings::LevelCount(), 2);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
  const QualityLevel& lowest = QualitySettings::Levels()[0];
  EXPECT_FALSE(lowest.Shadows);
  EXPECT_LT(lowest.ResolutionScale, 1.0f);
  EXPECT_TRUE(QualitySettings::Levels().back().Shadows);
  QualitySettings::SetQualityLevel(0);
  EXPECT_EQ(QualitySettings::Current().Name, "Low");
  // Levels outside the list are moved to its nearest end: 99 to the last and -3 to the first.
  QualitySettings::SetQualityLevel(99);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), QualitySettings::LevelCount() - 1);
  QualitySettings::SetQualityLevel(-3);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  // An interval of 0 is raised to 1, the smallest that still draws.
  QualitySettings::SetRenderingInterval(0);
  EXPECT_EQ(QualitySettings::RenderingInterval(), 1);
  QualitySettings::SetTargetFrameRate(30);
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 30);
  QualitySettings::Reset();
}

TEST(RenderLineTest, FogVisibilityByMode) {
  struct Case {
    FogMode Mode;
    float Distance, Expected;
  };
  RenderSettings s;
  s.Fog = true;
  s.FogStart = 10.0f;
  s.FogEnd = 30.0f;
  s.FogDensity = 0.1f;
  // Linear fog at 20 gives (30 - 20) / (30 - 10) = 0.5; at 5 and 40 the formula leaves the range
  // and is held at 1 and 0. At 10 the density makes 0.1 * 10 = 1, where both exponential modes
  // agree, so the case at 20 tells them apart: squared, 2 becomes 4.
  for (const Case c : {Case{FogMode::Linear, 5, 1}, Case{FogMode::Linear, 20, 0.5f}, Case{FogMode::Linear, 40, 0},
                       Case{FogMode::Exponential, 10, std::exp(-1.0f)}, Case{FogMode::ExponentialSquared, 10, std::exp(-1.0f)},
                       Case{FogMode::ExponentialSquared, 20, std::exp(-4.0f)}}) {
    s.Mode = c.Mode;
    EXPECT_NEAR(s.Visibility(c.Distance), c.Expected, 1e-5f) << static_cast<int>(c.Mode) << " at " << c.Distance;
  }
  s.Fog = false;
  EXPECT_EQ(s.Visibility(1000.0f), 1.0f);
}

}  // namespace
}  // namespace tb
