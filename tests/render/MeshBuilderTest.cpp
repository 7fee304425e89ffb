/*
 * Checks the geometry MeshBuilder makes: primitives, profiles swept along a path, and several
 * meshes combined into one. Most checks rest on Front, which derives a triangle's facing from its
 * winding, and Centroid, which gives a point on it; the sign of a dot product between them then
 * tells whether the triangle faces the right way. Bend supplies the curved path for the tube test.
 * Counts of vertices and indices are asserted before elements are read by index.
 */
#include "render/MeshBuilder.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <functional>

namespace tb {
namespace {

// The side a triangle's front faces (left-handed, counter-clockwise fronts).
Vec3 Front(const MeshData& m, size_t t) {
  // The operands are c - a first, then b - a; swapping them would flip the sign and reverse every
  // facing check here. The result is not normalised, as its callers use only the sign of it or of
  // its products.
  const Vec3 a = m.Positions[m.Indices[t]], b = m.Positions[m.Indices[t + 1]], c = m.Positions[m.Indices[t + 2]];
  return glm::cross(c - a, b - a);
}

Vec3 Centroid(const MeshData& m, size_t t) {
  return (m.Positions[m.Indices[t]] + m.Positions[m.Indices[t + 1]] + m.Positions[m.Indices[t + 2]]) / 3.0f;
}

// Every triangle's front faces away from `inside` and agrees with its vertices' normals.
void ExpectFacesOutward(const MeshData& m, Vec3 inside, const std::string& what) {
  // These asserts return from this helper only, so the calling test carries on after a failure.
  // They stand before the loop because it reads three indices at a time and a normal for each
  // vertex.
  ASSERT_FALSE(m.Indices.empty()) << what;
  ASSERT_EQ(m.Indices.size() % 3, 0u) << what;
  ASSERT_EQ(m.Normals.size(), m.Positions.size()) << what;
  ASSERT_EQ(m.UVs.size(), m.Positions.size()) << what;
  for (size_t t = 0; t < m.Indices.size(); t += 3) {
    const Vec3 front = Front(m, t);
    // This works for shapes that are convex around `inside`: there the way from that point to a
    // triangle's centre is always on the triangle's outer side.
    EXPECT_GT(glm::dot(front, Centroid(m, t) - inside), 0.0f) << what << " triangle " << t / 3 << " faces inward";
    // The sum of the three normals has the direction of their average, which is enough for a sign
    // and lets smooth normals differ a little from the flat face.
    const Vec3 n = m.Normals[m.Indices[t]] + m.Normals[m.Indices[t + 1]] + m.Normals[m.Indices[t + 2]];
    EXPECT_GT(glm::dot(front, n), 0.0f) << what << " triangle " << t / 3 << " disagrees with its normals";
  }
}

TEST(MeshBuilderTest, PrimitivesAreClosedOutwardAndOfTheirSize) {
  struct Case {
    std::string Name;
    std::function<std::shared_ptr<MeshData>()> Make;
    Vec3 Extents;
  };
  // Extents are half sizes, so a cube of side 2 has 1 on each axis. The capsule's 3.0 is its whole
  // height with the caps included, hence 1.5.
  const std::vector<Case> cases = {
      {"cube", [] { return MeshBuilder::Cube("c", 2.0f); }, {1, 1, 1}},
      {"sphere", [] { return MeshBuilder::Sphere("s", 0.5f, 16, 12); }, {0.5f, 0.5f, 0.5f}},
      {"capsule", [] { return MeshBuilder::Capsule("p", 0.5f, 3.0f, 16); }, {0.5f, 1.5f, 0.5f}},
      {"cylinder", [] { return MeshBuilder::Cylinder("y", 0.5f, 2.0f, 16); }, {0.5f, 1.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    const auto mesh = c.Make();
    ExpectFacesOutward(*mesh, Vec3(0.0f), c.Name);
    const Bounds b = mesh->ComputeBounds();
    EXPECT_NEAR(b.Extents.x, c.Extents.x, 1e-3f) << c.Name;
    EXPECT_NEAR(b.Extents.y, c.Extents.y, 1e-3f) << c.Name;
    EXPECT_NEAR(b.Extents.z, c.Extents.z, 1e-3f) << c.Name;
    EXPECT_NEAR(glm::length(b.Center), 0.0f, 1e-3f) << c.Name;
  }
}

TEST(MeshBuilderTest, QuadFacesTheCameraAndPlaneFacesUp) {
  const auto quad = MeshBuilder::Quad("q", 2.0f);
  ASSERT_EQ(quad->TriangleCount(), 2u);
  // The quad's front points along -Z, towards a viewer who looks along +Z.
  for (size_t t = 0; t < quad->Indices.size(); t += 3) EXPECT_LT(Front(*quad, t).z, 0.0f);
  const auto plane = MeshBuilder::Plane("p", 10.0f, 4);
  // 4 by 4 cells with two triangles each make 32.
  EXPECT_EQ(plane->TriangleCount(), 32u);
  for (size_t t = 0; t < plane->Indices.size(); t += 3) EXPECT_GT(Front(*plane, t).y, 0.0f);
}

// A straight path along +Z and one that bends, to sweep profiles along.
std::vector<PathFrame> Bend(int count) {
  // A quarter circle of radius 20 around (20, 0, 0): at p = 0 the offset (-20, 0, 0) cancels the
  // centre and the path starts at the origin. The same rotation serves as the frame's own, so the
  // frame turns with the curve.
  return MeshBuilder::SamplePath(
      [](float p) {
        const float a = p * 90.0f;
        const Quat r = Euler(0, a, 0);
        return PathFrame{r * Vec3(-20, 0, 0) + Vec3(20, 0, 0), r};
      },
      count);
}

TEST(MeshBuilderTest, TubeSweptInsideOutKeepsItsRadiusAndFacesItsAxis) {
  const auto frames = Bend(20);
  const int segments = 24;
  const float radius = 3.0f;
  const auto tube = MeshBuilder::Sweep("tube", frames, SweepProfile::Circle(radius, segments), {true, 2.0f, Color(1, 1, 1, 1)});
  // A seam column repeats the first point so the texture wraps.
  ASSERT_EQ(tube->Positions.size(), frames.size() * static_cast<size_t>(segments + 1));
  // Each gap between neighbouring rings holds one quad, so two triangles, per segment. With 20
  // frames and 24 segments that is 19 * 24 * 2 = 912.
  EXPECT_EQ(tube->TriangleCount(), (frames.size() - 1) * static_cast<size_t>(segments) * 2);
  const size_t columns = static_cast<size_t>(segments + 1);
  for (size_t f = 0; f < frames.size(); ++f) {
    for (size_t i = 0; i < columns; ++i) {
      // Vertices are stored ring by ring, so a vertex's number is its frame times the columns plus
      // its place in the ring.
      const size_t v = f * columns + i;
      const Vec3 fromAxis = tube->Positions[v] - frames[f].Position;
      EXPECT_NEAR(glm::length(fromAxis), radius, 1e-3f);
      // A ring must lie square to the path; if it leaned, this product would move away from zero.
      EXPECT_NEAR(glm::dot(fromAxis, frames[f].Rotation * Axis::Forward), 0.0f, 1e-3f);
      EXPECT_LT(glm::dot(tube->Normals[v], fromAxis), 0.0f) << "normals of a tube ridden inside point at its axis";
    }
  }
  // Seen from inside: each front faces the axis.
  for (size_t t = 0; t < tube->Indices.size(); t += 3) {
    // Dividing by the column count undoes the ring layout and gives the frame of the triangle's
    // first vertex, whose position stands in for the axis.
    const size_t f = tube->Indices[t] / columns;
    EXPECT_LT(glm::dot(Front(*tube, t), Centroid(*tube, t) - frames[f].Position), 0.0f);
  }
  // The texture repeats every 2 units of path length.
  const float quarter = 20.0f * Pi / 2.0f;
  // The arc is 20 * Pi / 2, about 31.4 long, so the last V is about 15.7. The tolerance leaves
  // room for a length measured between samples instead of along the true arc.
  EXPECT_NEAR(tube->UVs.back().y, quarter / 2.0f, 0.05f);
}

TEST(MeshBuilderTest, OpenTrackSpansItsArcAndFewerThanTwoFramesGiveNothing) {
  std::vector<PathFrame> straight = {{{0, 0, 0}, IdentityQuat()}, {{0, 0, 10}, IdentityQuat()}};
  const auto track = MeshBuilder::Sweep("track", straight, SweepProfile::Arc(2.0f, 8, -90.0f, 90.0f));
  // An open arc of 8 segments has 9 points and no seam column, so two frames give 18 vertices.
  ASSERT_EQ(track->Positions.size(), 18u);
  // 0 degrees is the bottom; -90 the left wall, +90 the right wall.
  EXPECT_NEAR(track->Positions[0].x, -2.0f, 1e-4f);
  // The steps are 180 / 8 = 22.5 degrees, so point 4 is at -90 + 4 * 22.5 = 0, the bottom.
  EXPECT_NEAR(track->Positions[4].y, -2.0f, 1e-4f);
  EXPECT_NEAR(track->Positions[8].x, 2.0f, 1e-4f);
  // One frame still returns a mesh object, only an empty one; the caller need not test for null.
  EXPECT_TRUE(MeshBuilder::Sweep("none", {straight[0]}, SweepProfile::Circle(1, 8))->Positions.empty());
}

TEST(MeshBuilderTest, CombineMovesEachPartAndKeepsFrontsOutsideUnderMirroring) {
  const auto cube = MeshBuilder::Cube("cube", 1.0f);
  auto colored = MeshBuilder::Cube("colored", 1.0f);
  colored->Colors.assign(colored->Positions.size(), Color(1, 0, 0, 1));
  const Mat4 right = glm::translate(Mat4(1.0f), Vec3(5, 0, 0));
  // The scale applies before the move. Its negative Z mirrors the cube, which reverses the winding
  // of its triangles, so Combine has to turn them back for the fronts to stay outside.
  const Mat4 mirrored = glm::translate(Mat4(1.0f), Vec3(-5, 0, 0)) * glm::scale(Mat4(1.0f), Vec3(1, 1, -2));
  // The null part adds nothing, which is why the counts below are for two cubes.
  const auto combined = MeshBuilder::Combine("chunk", {{cube.get(), right}, {colored.get(), mirrored}, {nullptr, Mat4(1.0f)}});

  const size_t n = cube->Positions.size();
  ASSERT_EQ(combined->Positions.size(), 2 * n);
  ASSERT_EQ(combined->Indices.size(), 2 * cube->Indices.size());
  EXPECT_EQ(combined->Positions[0], cube->Positions[0] + Vec3(5, 0, 0));
  // The second part's indices are shifted by the vertices before it. This also holds for the
  // mirrored part, so turning a triangle round must leave its first index in place.
  EXPECT_EQ(combined->Indices[cube->Indices.size()], static_cast<uint32_t>(n) + cube->Indices[0]);
  ASSERT_EQ(combined->Colors.size(), 2 * n);
  EXPECT_EQ(combined->Colors[0], Color(1, 1, 1, 1)) << "a part without colours is white";
  EXPECT_EQ(combined->Colors[n], Color(1, 0, 0, 1));
  const Bounds b = combined->ComputeBounds();
  // The mirrored cube is stretched to twice its depth, so it reaches 0.5 * 2 = 1 from its centre.
  EXPECT_NEAR(b.Min().z, -1.0f, 1e-5f);
  EXPECT_NEAR(b.Max().x, 5.5f, 1e-5f);
  for (size_t t = 0; t < combined->Indices.size(); t += 3) {
    // Triangles keep the order of the parts, so the index position tells which cube one belongs to
    // and which centre to measure from.
    const Vec3 centre = t < cube->Indices.size() ? Vec3(5, 0, 0) : Vec3(-5, 0, 0);
    EXPECT_GT(glm::dot(Front(*combined, t), Centroid(*combined, t) - centre), 0.0f) << "triangle " << t / 3;
    EXPECT_GT(glm::dot(Front(*combined, t), combined->Normals[combined->Indices[t]]), 0.0f) << "triangle " << t / 3;
  }
}

}  // namespace
}  // namespace tb
