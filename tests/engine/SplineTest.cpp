#include "engine/Spline.h"

#include <gtest/gtest.h>

#include <array>

#include "VecExpect.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tb {
namespace {

// ------------------------------------------------------------------------------------------
// Splines the tests run on
// ------------------------------------------------------------------------------------------
std::vector<SplinePoint> Points(const std::vector<Vec3>& positions) {
  std::vector<SplinePoint> out;
  for (const Vec3& p : positions) out.push_back({p, Axis::Up, 0.0f});
  return out;
}

Spline Straight() { return Spline(Points({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 45}, {0, 0, 100}})); }

Spline SCurve() {
  std::vector<Vec3> p;
  for (int i = 0; i <= 8; ++i) p.push_back({20.0f * std::sin(static_cast<float>(i) * 0.8f), 0.0f, 15.0f * static_cast<float>(i)});
  return Spline(Points(p));
}

// A helix of three turns about the Z axis: many near-equal local minima for points on the axis.
Spline Spiral() {
  std::vector<Vec3> p;
  for (int i = 0; i <= 36; ++i) {
    const float a = static_cast<float>(i) * (2.0f * Pi / 12.0f);
    p.push_back({15.0f * std::cos(a), 15.0f * std::sin(a), 2.0f * static_cast<float>(i)});
  }
  return Spline(Points(p));
}

Spline ClosedLoop() {
  std::vector<Vec3> p;
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * (2.0f * Pi / 12.0f);
    p.push_back({40.0f * std::cos(a), 5.0f * std::sin(3.0f * a), 25.0f * std::sin(a)});
  }
  return Spline(Points(p), SplineType::CatmullRom, true);
}

// What the game rides: 50 points over ~500 units, uneven spacing, turning and climbing, far
// enough from the origin that float rounding matters.
Spline Tube() {
  std::vector<Vec3> p;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
  float z = 0.0f;
  for (int i = 0; i < 50; ++i) {
    const float t = static_cast<float>(i);
    p.push_back({300.0f + 30.0f * std::sin(t * 0.31f) + jitter(rng), 50.0f + 12.0f * std::cos(t * 0.17f), z});
    z += 7.0f + 6.0f * std::abs(std::sin(t * 0.9f));
  }
  return Spline(Points(p));
}

Spline Polyline() {
  return Spline(Points({{0, 0, 0}, {10, 0, 10}, {10, 5, 30}, {-20, 5, 40}}), SplineType::Linear);
}

struct NamedCurve {
  std::string Name;
  Spline Curve;
};
std::vector<NamedCurve> Cases() {
  return {{"Straight", Straight()}, {"SCurve", SCurve()}, {"Spiral", Spiral()},
          {"ClosedLoop", ClosedLoop()}, {"Tube", Tube()}, {"Polyline", Polyline()}};
}

double Dist(Vec3 a, Vec3 b) { return glm::length(glm::dvec3(a) - glm::dvec3(b)); }

bool Finite(const SplineSample& s) {
  auto ok = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  return std::isfinite(s.Percent) && ok(s.Position) && ok(s.Forward) && ok(s.Right) && ok(s.Up) &&
         std::isfinite(s.Rotation.x) && std::isfinite(s.Rotation.y) && std::isfinite(s.Rotation.z) &&
         std::isfinite(s.Rotation.w);
}

// Dense positions by percent, for brute-force checks.
std::vector<Vec3> Dense(const Spline& s, int count) {
  std::vector<Vec3> out;
  out.reserve(static_cast<size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) out.push_back(s.EvaluatePosition(static_cast<float>(i) / static_cast<float>(count)));
  return out;
}

// ------------------------------------------------------------------------------------------
// Evaluation and arc length
// ------------------------------------------------------------------------------------------
TEST(Spline, PassesThroughControlPointsAtTheirPercents) {
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const auto& pts = c.Curve.Points();
    float previous = -1.0f;
    for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
      const float pc = c.Curve.PointPercent(i);
      EXPECT_GT(pc, previous);
      previous = pc;
      EXPECT_LT(Dist(c.Curve.EvaluatePosition(pc), pts[static_cast<size_t>(i)].Position), 2e-4) << i;
      // And the projection of a control point finds it, at that percent.
      const SplineSample hit = c.Curve.Project(pts[static_cast<size_t>(i)].Position);
      EXPECT_LT(Dist(hit.Position, pts[static_cast<size_t>(i)].Position), 2e-4) << i;
      if (!c.Curve.Closed() || i > 0) {
        EXPECT_NEAR(hit.Percent, pc, 1e-6f) << i;
      }
    }
    if (!c.Curve.Closed()) {
      EXPECT_EQ(c.Curve.PointPercent(0), 0.0f);
      EXPECT_EQ(c.Curve.PointPercent(static_cast<int>(pts.size()) - 1), 1.0f);
    }
  }
}

TEST(Spline, PercentIsProportionalToArcLength) {
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const Spline& s = c.Curve;
    // Equal percent steps give equal chords (steps short enough that chord = arc to 1e-6),
    // bending a step's chord through a control point that it passes (a polyline's corner).
    // The only slack allowed is float rounding of percents and positions.
    float far = 0.0f;
    for (const SplinePoint& p : s.Points()) far = std::max(far, glm::length(p.Position));
    const double noise = 2.0 * static_cast<double>(std::numeric_limits<float>::epsilon() * (s.Length() + far));
    const int steps = 4000;
    const double expected = static_cast<double>(s.Length()) / steps;
    double worst = 0.0, walked = 0.0, worstWalk = 0.0;
    int point = 1;
    for (int i = 1; i <= steps; ++i) {
      const float p0 = static_cast<float>(i - 1) / static_cast<float>(steps), p1 = static_cast<float>(i) / static_cast<float>(steps);
      double chord = Dist(s.EvaluatePosition(p1), s.EvaluatePosition(p0));
      const int last = static_cast<int>(s.Points().size()) - (s.Closed() ? 0 : 1);
      while (point < last && s.PointPercent(point) <= p0) ++point;
      if (point < last && s.PointPercent(point) < p1) {
        const Vec3 corner = s.Points()[static_cast<size_t>(point)].Position;
        chord = Dist(s.EvaluatePosition(p0), corner) + Dist(corner, s.EvaluatePosition(p1));
      }
      worst = std::max(worst, std::abs(chord - expected));
      walked += chord;
      worstWalk = std::max(worstWalk, std::abs(walked - static_cast<double>(p1) * static_cast<double>(s.Length())));
    }
    EXPECT_LT(worst, 1e-6 * expected + noise) << "step " << expected;
    EXPECT_LT(worstWalk, 1e-5 * static_cast<double>(s.Length()));
  }
}

TEST(Spline, LengthMatchesDensePolyline) {
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::vector<Vec3> dense = Dense(c.Curve, 100000);
    double polyline = 0.0;
    for (size_t i = 1; i < dense.size(); ++i) polyline += Dist(dense[i], dense[i - 1]);
    EXPECT_NEAR(c.Curve.Length(), polyline, 1e-5 * polyline);
  }
  EXPECT_NEAR(Straight().Length(), 100.0f, 1e-4f);
  EXPECT_NEAR(Polyline().Length(), std::sqrt(200.0f) + std::sqrt(425.0f) + std::sqrt(1000.0f), 1e-4f);
}

TEST(Spline, EvaluateAndEvaluatePositionAgree) {
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i <= 500; ++i) {
      const float p = static_cast<float>(i) / 500.0f;
      const SplineSample s = c.Curve.Evaluate(p);
      EXPECT_EQ(s.Percent, p);
      EXPECT_LT(Dist(s.Position, c.Curve.EvaluatePosition(p)), 1e-5);
    }
  }
}

TEST(Spline, ClampsOpenAndWrapsClosed) {
  const Spline open = SCurve();
  EXPECT_EQ(open.EvaluatePosition(-0.5f), open.EvaluatePosition(0.0f));
  EXPECT_EQ(open.EvaluatePosition(7.0f), open.EvaluatePosition(1.0f));
  EXPECT_EQ(open.EvaluatePosition(0.0f), open.Points().front().Position);
  EXPECT_LT(Dist(open.EvaluatePosition(1.0f), open.Points().back().Position), 1e-4);

  const Spline loop = ClosedLoop();
  EXPECT_LT(Dist(loop.EvaluatePosition(0.0f), loop.EvaluatePosition(1.0f)), 1e-4);
  EXPECT_LT(Dist(loop.EvaluatePosition(1.25f), loop.EvaluatePosition(0.25f)), 1e-4);
  EXPECT_LT(Dist(loop.EvaluatePosition(-0.25f), loop.EvaluatePosition(0.75f)), 1e-4);
  // The seam is smooth: the tangent just before it is the tangent just after.
  EXPECT_GT(glm::dot(loop.Evaluate(0.9999f).Forward, loop.Evaluate(0.0001f).Forward), 0.999f);
}

TEST(Spline, LinearSegmentsAreStraight) {
  const Spline s = Polyline();
  const auto& pts = s.Points();
  for (int i = 0; i + 1 < static_cast<int>(pts.size()); ++i) {
    const float a = s.PointPercent(i), b = s.PointPercent(i + 1);
    const Vec3 mid = 0.5f * (pts[static_cast<size_t>(i)].Position + pts[static_cast<size_t>(i) + 1].Position);
    EXPECT_LT(Dist(s.EvaluatePosition(0.5f * (a + b)), mid), 1e-4) << i;
  }
}

// ------------------------------------------------------------------------------------------
// Projection
// ------------------------------------------------------------------------------------------
// Dense samples by percent, in blocks with a bounding sphere each, so that the exhaustive
// search can skip blocks that cannot beat its best (and stay quick under sanitizers).
struct DenseCurve {
  static constexpr int kBlock = 64;
  std::vector<Vec3> Points;
  std::vector<Vec4> Blocks;
  explicit DenseCurve(const Spline& s, int count = 20000) : Points(Dense(s, count)) {
    for (size_t b = 0; b < Points.size(); b += kBlock) {
      const size_t e = std::min(b + kBlock, Points.size());
      Vec3 lo(1e30f), hi(-1e30f);
      for (size_t i = b; i < e; ++i) {
        lo = glm::min(lo, Points[i]);
        hi = glm::max(hi, Points[i]);
      }
      const Vec3 c = 0.5f * (lo + hi);
      float r = 0.0f;
      for (size_t i = b; i < e; ++i) r = std::max(r, glm::length(Points[i] - c));
      Blocks.emplace_back(c, r + 1e-3f);
    }
  }
};

struct BruteHit {
  double Dist;
  float Percent;
};
BruteHit BruteNearest(const DenseCurve& dense, Vec3 point, float from, float to) {
  const int n = static_cast<int>(dense.Points.size()) - 1;
  float best2 = 1e30f;
  int bestIndex = -1;
  // Seed the best with a point of the in-range block whose sphere comes nearest.
  auto percentOf = [&](int i) { return static_cast<float>(i) / static_cast<float>(n); };
  float seedLower = 1e30f;
  for (size_t b = 0; b < dense.Blocks.size(); ++b) {
    const int i0 = static_cast<int>(b) * DenseCurve::kBlock, i1 = std::min(i0 + DenseCurve::kBlock - 1, n);
    if (percentOf(i1) < from || percentOf(i0) > to) continue;
    const float lower = glm::length(point - Vec3(dense.Blocks[b])) - dense.Blocks[b].w;
    if (lower >= seedLower) continue;
    seedLower = lower;
    const int i = std::clamp(i0, static_cast<int>(std::ceil(from * static_cast<float>(n))), i1);
    if (percentOf(i) < from || percentOf(i) > to) continue;
    const Vec3 off = dense.Points[static_cast<size_t>(i)] - point;
    best2 = glm::dot(off, off) * (1.0f + 1e-6f);
  }
  for (size_t b = 0; b < dense.Blocks.size(); ++b) {
    const Vec4 block = dense.Blocks[b];
    const float lower = glm::length(point - Vec3(block)) - block.w;
    if (lower > 0.0f && lower * lower > best2) continue;
    const int e = std::min(static_cast<int>(b) * DenseCurve::kBlock + DenseCurve::kBlock, n + 1);
    for (int i = static_cast<int>(b) * DenseCurve::kBlock; i < e; ++i) {
      const float p = static_cast<float>(i) / static_cast<float>(n);
      if (p < from || p > to) continue;
      const Vec3 off = dense.Points[static_cast<size_t>(i)] - point;
      const float d2 = glm::dot(off, off);
      if (d2 < best2) {
        best2 = d2;
        bestIndex = i;
      }
    }
  }
  if (bestIndex < 0) return {1e30, 0.0f};
  return {Dist(dense.Points[static_cast<size_t>(bestIndex)], point), static_cast<float>(bestIndex) / static_cast<float>(n)};
}

// A projection is right when it lies on the curve at its percent, inside the range, is a local
// minimum there (no along-curve component left in the offset), and no dense sample in the
// range is nearer. Together: the global nearest point, to well under a millimetre.
void CheckProjection(const Spline& s, const DenseCurve& dense, Vec3 point, float from, float to) {
  const SplineSample hit = s.Project(point, from, to);
  const float lo = std::min(from, to), hi = std::max(from, to);
  ASSERT_TRUE(Finite(hit));
  EXPECT_GE(hit.Percent, lo);
  EXPECT_LE(hit.Percent, hi);
  EXPECT_LT(Dist(s.EvaluatePosition(hit.Percent), hit.Position), 1e-4);
  const double d = Dist(hit.Position, point);
  const BruteHit brute = BruteNearest(dense, point, lo, hi);
  EXPECT_LE(d, brute.Dist + 1e-4) << "found " << hit.Percent << ", brute force " << brute.Percent;
  // Where the offset is short next to the curve's radius, a minimum has no along-curve part
  // (farther out the distance is too flat for that to measure position). Corners of a
  // polyline are minima with one.
  const float step = 1e-3f;
  bool corner = false;
  for (int i = 0; s.Type() == SplineType::Linear && i < static_cast<int>(s.Points().size()); ++i) {
    corner = corner || std::abs(hit.Percent - s.PointPercent(i)) < 1e-5f;
  }
  if (d < 6.0 && !corner && hit.Percent > lo + step && hit.Percent < hi - step) {
    const double along = glm::dot(glm::dvec3(point) - glm::dvec3(hit.Position), glm::dvec3(hit.Forward));
    EXPECT_LT(std::abs(along), 1e-4) << "not a minimum at " << hit.Percent << " for " << point.x << ", " << point.y << ", " << point.z;
  }
}

TEST(Spline, ProjectionFindsTheGlobalNearestPoint) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const DenseCurve dense(c.Curve);
    Vec3 lo(1e30f), hi(-1e30f);
    for (const Vec3& p : dense.Points) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    lo -= Vec3(10.0f);
    hi += Vec3(10.0f);
    for (int i = 0; i < 2000; ++i) {
      Vec3 point;
      if (i % 2 == 0) {  // near the curve, as a rider is
        point = c.Curve.EvaluatePosition(unit(rng)) + 5.0f * Vec3(signedUnit(rng), signedUnit(rng), signedUnit(rng));
      } else {  // anywhere around it
        point = lo + (hi - lo) * Vec3(unit(rng), unit(rng), unit(rng));
      }
      CheckProjection(c.Curve, dense, point, 0.0f, 1.0f);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(Spline, ProjectionOfPointsOnTheSpiralAxis) {
  // Every turn of the helix is nearly as close: the nearest is the one at the point's height
  // (within half a control point's climb: between points the curve bulges a little outward).
  const Spline s = Spiral();
  for (float z = 1.0f; z < 70.0f; z += 3.7f) {
    const SplineSample hit = s.Project({0.0f, 0.0f, z});
    EXPECT_NEAR(hit.Position.z, z, 1.05f);
  }
}

TEST(Spline, ProjectionNearACentreOfCurvature) {
  // Near the centre of a round loop every point of the curve is almost as near: the distance
  // is nearly flat all round, with a shallow minimum by each control point. The nearest must
  // still be found, to within float rounding.
  std::vector<Vec3> ring;
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * (2.0f * Pi / 12.0f);
    ring.push_back({40.0f * std::cos(a), 0.0f, 40.0f * std::sin(a)});
  }
  const Spline s(Points(ring), SplineType::CatmullRom, true);
  const DenseCurve dense(s, 200000);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 300; ++i) {
    const float a = unit(rng) * 2.0f * Pi, r = 0.3f * unit(rng) * unit(rng);
    const Vec3 point(r * std::cos(a), 0.5f * (unit(rng) - 0.5f), r * std::sin(a));
    const SplineSample hit = s.Project(point);
    const BruteHit brute = BruteNearest(dense, point, 0.0f, 1.0f);
    // (1e-5: a few float steps of a position 40 units out, on either side.)
    EXPECT_LE(Dist(hit.Position, point), brute.Dist + 1e-5) << i << ": found " << hit.Percent << ", brute force " << brute.Percent;
  }
}

TEST(Spline, ProjectionRestrictedToARange) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const DenseCurve dense(c.Curve);
    for (int i = 0; i < 500; ++i) {
      const Vec3 point = c.Curve.EvaluatePosition(unit(rng)) + 8.0f * Vec3(signedUnit(rng), signedUnit(rng), signedUnit(rng));
      // from > to on every other one: the range is the same either way round.
      const float a = unit(rng), b = unit(rng);
      CheckProjection(c.Curve, dense, point, a, b);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // A point next to the start, searched only in the second half, gets the range's nearest end.
  const Spline s = Straight();
  const SplineSample hit = s.Project({1.0f, 0.0f, 5.0f}, 0.5f, 0.9f);
  EXPECT_FLOAT_EQ(hit.Percent, 0.5f);
  EXPECT_LT(Dist(hit.Position, {0.0f, 0.0f, 50.0f}), 1e-4);
  EXPECT_FLOAT_EQ(s.Project({1.0f, 0.0f, 5.0f}, 0.9f, 0.5f).Percent, 0.5f);
  // An empty range is that one point.
  EXPECT_FLOAT_EQ(s.Project({1.0f, 0.0f, 5.0f}, 0.3f, 0.3f).Percent, 0.3f);
}

TEST(Spline, TheEndsOfARangeStandForProjectionOnlyWhereTheyAreProjectionsAnswer) {
  // Points behind a window's start (a rider's passed pieces) or beyond its end (pieces far
  // ahead), beside it and anywhere: where an end is shown to be the answer it is Project's
  // answer to the bit, and for most points plainly past it it is shown.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
  const auto same = [](const SplineSample& a, const SplineSample& b) {
    return a.Percent == b.Percent && a.Position == b.Position && a.Forward == b.Forward && a.Right == b.Right && a.Up == b.Up &&
           a.Rotation == b.Rotation;
  };
  for (const bool atEnd : {false, true}) {
    for (const NamedCurve& c : Cases()) {
      SCOPED_TRACE(c.Name + (atEnd ? " at the end" : " at the start"));
      const Spline& s = c.Curve;
      int past = 0, shown = 0;
      for (int i = 0; i < 600; ++i) {
        const float from = 0.05f + 0.6f * unit(rng), to = from + 0.05f + 0.3f * unit(rng);
        const Spline::Range range = s.MakeRange(from, to);
        const SplineSample edge = s.Evaluate(atEnd ? to : from);
        Vec3 point;
        if (i % 3 != 2) {  // past the end, off to a side
          point = edge.Position + edge.Forward * ((atEnd ? 1.0f : -1.0f) * (0.5f + 6.0f * unit(rng))) +
                  4.0f * unit(rng) * Vec3(signedUnit(rng), signedUnit(rng), 0.0f);
          ++past;
        } else {
          point = s.EvaluatePosition(unit(rng)) + 10.0f * Vec3(signedUnit(rng), signedUnit(rng), signedUnit(rng));
        }
        SplineSample out;
        if (!(atEnd ? s.ProjectOntoEnd(range, point, out) : s.ProjectOntoStart(range, point, out))) continue;
        if (i % 3 != 2) ++shown;
        const SplineSample expected = s.Project(point, from, to);
        ASSERT_TRUE(same(out, expected)) << i << ": end " << out.Percent << ", Project " << expected.Percent;
      }
      // The spiral's turns lie close above one another: a point past an end often has the
      // next turn nearer, which only Project can tell.
      if (c.Name != "Spiral") {
        EXPECT_GT(shown, past / 2) << shown << " of " << past;
      }
    }
  }
  // A hairpin: behind the start of the outward stretch, or beyond the end of the returning
  // one, but the other stretch in the window passes nearer.
  const Spline hairpin(Points({{0, 0, 0}, {0, 0, 40}, {4, 0, 48}, {8, 0, 40}, {8, 0, 0}}));
  const Spline::Range range = hairpin.MakeRange(0.3f, 1.0f);
  const Vec3 point = hairpin.Evaluate(0.3f).Position + Vec3(7.0f, 0.0f, -3.0f);
  SplineSample out;
  EXPECT_FALSE(hairpin.ProjectOntoStart(range, point, out));
  EXPECT_GT(hairpin.Project(point, 0.3f, 1.0f).Percent, 0.5f);
  const Spline::Range outAndBack = hairpin.MakeRange(0.0f, 0.7f);
  const SplineSample end = hairpin.Evaluate(0.7f);
  const Vec3 beyond = end.Position + end.Forward * 3.0f + Vec3(-7.0f, 0.0f, 0.0f);
  EXPECT_FALSE(hairpin.ProjectOntoEnd(outAndBack, beyond, out));
  EXPECT_LT(hairpin.Project(beyond, 0.0f, 0.7f).Percent, 0.5f);
  // A curve without length shows nothing.
  EXPECT_FALSE(Spline().ProjectOntoStart(Spline().MakeRange(0.0f, 1.0f), point, out));
  EXPECT_FALSE(Spline().ProjectOntoEnd(Spline().MakeRange(0.0f, 1.0f), point, out));
}

// ------------------------------------------------------------------------------------------
// Frame
// ------------------------------------------------------------------------------------------
// A box is said to stay out of reach only where it does: every point of the curve over the
// range, densely sampled, lies farther from the box than the distance. Boxes well clear of
// the curve (a volume far below a track) are shown so.
TEST(Spline, ABoxIsShownOutOfReachOnlyWhereItIs) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
  // Distance from `p` to the box centre ± half (three square half sides).
  const auto distanceToBox = [](Vec3 p, Vec3 centre, const std::array<Vec3, 3>& half) {
    Vec3 outside(0.0f);
    for (const Vec3& h : half) {
      const float len = glm::length(h), along = glm::dot(p - centre, h / len);
      outside += h / len * (along - std::clamp(along, -len, len));
    }
    return glm::length(outside);
  };
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const Spline& s = c.Curve;
    int far = 0, shown = 0;
    for (int i = 0; i < 300; ++i) {
      const float from = 0.6f * unit(rng), to = from + 0.05f + 0.35f * unit(rng);
      const SplineSample at = s.Evaluate(from + (to - from) * unit(rng));
      const float away = i % 2 ? 1.0f + 12.0f * unit(rng) : 25.0f + 10.0f * unit(rng);
      const Vec3 centre = at.Position + at.Up * away + 2.0f * Vec3(signedUnit(rng), signedUnit(rng), signedUnit(rng));
      const Quat turn = AngleAxis(360.0f * unit(rng), glm::normalize(Vec3(signedUnit(rng), signedUnit(rng), signedUnit(rng)) + Vec3(0.0f, 0.0f, 1e-3f)));
      const std::array<Vec3, 3> half{turn * Vec3(0.2f + 5.0f * unit(rng), 0, 0), turn * Vec3(0, 0.2f + 1.0f * unit(rng), 0), turn * Vec3(0, 0, 0.2f + 5.0f * unit(rng))};
      const float reach = 2.0f + 7.0f * unit(rng);
      if (away >= 25.0f) ++far;
      if (!s.StaysFartherThan(centre, half, from, to, reach)) continue;
      float nearest = std::numeric_limits<float>::max();
      for (int k = 0; k <= 4000; ++k) nearest = std::min(nearest, distanceToBox(s.EvaluatePosition(from + (to - from) * static_cast<float>(k) / 4000.0f), centre, half));
      ASSERT_GT(nearest, reach) << i;
      if (away >= 25.0f) ++shown;
    }
    if (c.Name != "Spiral") {
      EXPECT_GT(shown, far / 2) << shown << " of " << far;
    }
  }
  // No axis to tell by, or a curve without length: nothing is shown.
  const Spline straight = Straight();
  EXPECT_FALSE(straight.StaysFartherThan(Vec3(100.0f, 0.0f, 0.0f), {Vec3(0.0f), Vec3(0.0f), Vec3(0.0f)}, 0.0f, 1.0f, 1.0f));
  EXPECT_TRUE(straight.StaysFartherThan(Vec3(100.0f, 0.0f, 0.0f), {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}, 0.0f, 1.0f, 50.0f));
  EXPECT_FALSE(straight.StaysFartherThan(Vec3(100.0f, 0.0f, 0.0f), {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}, 0.0f, 1.0f, 100.0f));
  EXPECT_FALSE(Spline().StaysFartherThan(Vec3(100.0f, 0.0f, 0.0f), {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}, 0.0f, 1.0f, 1.0f));
}

// A point shown out of reach of a stretch is: no place of the stretch comes as near, whether
// asked with the percents or with a range made ready for many points. And it is shown where
// the stretch plainly stays well clear, also just past the stretch's end along a tube.
TEST(Spline, APointIsShownOutOfReachOnlyWhereItIs) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const Spline& s = c.Curve;
    int clear = 0, shown = 0;
    for (int i = 0; i < 400; ++i) {
      const float from = 0.6f * unit(rng), to = from + 0.05f + 0.35f * unit(rng);
      const Vec3 point = s.EvaluatePosition(unit(rng)) + 6.0f * Vec3(signedUnit(rng), signedUnit(rng), signedUnit(rng));
      const float reach = 0.5f + 6.0f * unit(rng);
      float nearest = std::numeric_limits<float>::max();
      for (int k = 0; k <= 4000; ++k) nearest = std::min(nearest, glm::length(s.EvaluatePosition(from + (to - from) * static_cast<float>(k) / 4000.0f) - point));
      const bool byPercents = s.StaysFartherThan(point, from, to, reach);
      ASSERT_EQ(byPercents, s.StaysFartherThan(s.MakeRange(from, to), point, reach)) << i;
      if (byPercents) {
        ASSERT_GT(nearest, reach) << i;
      }
      if (nearest > reach + 2.0f) {
        ++clear;
        shown += byPercents ? 1 : 0;
      }
    }
    EXPECT_GT(shown, clear * 3 / 4) << shown << " of " << clear;
  }
  // A point on the wall of a tube a unit past the stretch's end is out of reach of the
  // stretch by more than its own distance to the centre line there.
  const Spline tube = Tube();
  const float end = 0.4f, past = end + 1.0f / tube.Length();
  const SplineSample at = tube.Evaluate(past);
  const Vec3 onWall = at.Position + at.Right * 3.5f;
  EXPECT_TRUE(tube.StaysFartherThan(onWall, 0.1f, end, 3.5f * 1.01f));
  EXPECT_FALSE(tube.StaysFartherThan(onWall, 0.1f, past + 0.01f, 3.5f * 1.01f));
  EXPECT_FALSE(Spline().StaysFartherThan(onWall, 0.0f, 1.0f, 1.0f)) << "a curve without length shows nothing";
  EXPECT_FALSE(tube.StaysFartherThan(Vec3(std::nanf("")), 0.0f, 1.0f, 1.0f));
}

TEST(Spline, FrameIsOrthonormalAndFollowsTheConventions) {
  for (const NamedCurve& c : Cases()) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i <= 400; ++i) {
      const float p = static_cast<float>(i) / 400.0f;
      const SplineSample s = c.Curve.Evaluate(p);
      ASSERT_TRUE(Finite(s));
      EXPECT_NEAR(glm::length(s.Forward), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::length(s.Up), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::length(s.Right), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(s.Forward, s.Up), 0.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(s.Forward, s.Right), 0.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(s.Up, s.Right), 0.0f, 1e-5f);
      ExpectVecNear(s.Right, glm::cross(s.Up, s.Forward), 1e-5f);
      ExpectVecNear(s.Rotation * Axis::Forward, s.Forward, 1e-5f);
      ExpectVecNear(s.Rotation * Axis::Up, s.Up, 1e-5f);
      ExpectVecNear(s.Rotation * Axis::Right, s.Right, 1e-5f);
      // Forward is the direction of travel (away from a polyline's corners).
      bool corner = false;
      for (int k = 0; c.Curve.Type() == SplineType::Linear && k < static_cast<int>(c.Curve.Points().size()); ++k) {
        corner = corner || std::abs(p - c.Curve.PointPercent(k)) < 2e-3f;
      }
      if (corner) continue;
      const Vec3 ahead = c.Curve.EvaluatePosition(std::min(p + 1e-3f, 1.0f)) - c.Curve.EvaluatePosition(std::max(p - 1e-3f, 0.0f));
      EXPECT_GT(glm::dot(glm::normalize(ahead), s.Forward), 0.999f);
      // With every Up at +Y, up leans upward.
      EXPECT_GT(s.Up.y, 0.0f);
    }
  }
  // Riding +Z with up +Y, right is +X (left-handed axes).
  const SplineSample s = Straight().Evaluate(0.3f);
  ExpectVecNear(s.Forward, Axis::Forward, 1e-6f);
  ExpectVecNear(s.Up, Axis::Up, 1e-6f);
  ExpectVecNear(s.Right, Axis::Right, 1e-6f);
}

TEST(Spline, RollTurnsUpAboutForward) {
  std::vector<SplinePoint> pts = {{{0, 0, 0}, Axis::Up, 90.0f}, {{0, 0, 50}, Axis::Up, 90.0f}, {{0, 0, 100}, Axis::Up, 90.0f}};
  const SplineSample s = Spline(pts).Evaluate(0.25f);
  // Same sense as a positive euler z: right turns upward.
  ExpectVecNear(s.Up, AngleAxis(90.0f, Axis::Forward) * Axis::Up, 1e-5f);
  ExpectVecNear(s.Right, Axis::Up, 1e-5f);
  ExpectVecNear(s.Forward, Axis::Forward, 1e-5f);

  // Roll is blended between points: 0 then 90 gives 45 half-way, a full twist over 0..360.
  pts = {{{0, 0, 0}, Axis::Up, 0.0f}, {{0, 0, 100}, Axis::Up, 90.0f}};
  ExpectVecNear(Spline(pts).Evaluate(0.5f).Up, AngleAxis(45.0f, Axis::Forward) * Axis::Up, 1e-5f);
  pts = {{{0, 0, 0}, Axis::Up, 0.0f}, {{0, 0, 50}, Axis::Up, 180.0f}, {{0, 0, 100}, Axis::Up, 360.0f}};
  const Spline twist(pts);
  for (float p : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    ExpectVecNear(twist.Evaluate(p).Up, AngleAxis(360.0f * p, Axis::Forward) * Axis::Up, 1e-4f);
  }

  // A point's own Up, not only +Y, and it is made perpendicular to forward.
  pts = {{{0, 0, 0}, {1, 1, 0}, 0.0f}, {{0, 0, 100}, {1, 1, 0}, 0.0f}};
  ExpectVecNear(Spline(pts).Evaluate(0.5f).Up, glm::normalize(Vec3(1, 1, 0)), 1e-5f);
  pts = {{{0, 0, 0}, {0, 1, -1}, 0.0f}, {{0, 0, 100}, {0, 1, -1}, 0.0f}};
  ExpectVecNear(Spline(pts).Evaluate(0.5f).Up, Axis::Up, 1e-5f);
}

TEST(Spline, UpParallelToForwardFallsBackToAPerpendicular) {
  // A vertical shaft with Up +Y: no NaN, still orthonormal, and steady along the shaft.
  const Spline s(Points({{0, 0, 0}, {0, 10, 0}, {0, 30, 0}}));
  const SplineSample a = s.Evaluate(0.2f), b = s.Evaluate(0.8f);
  ASSERT_TRUE(Finite(a));
  ExpectVecNear(a.Forward, Axis::Up, 1e-5f);
  EXPECT_NEAR(glm::dot(a.Up, a.Forward), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(a.Up), 1.0f, 1e-5f);
  ExpectVecNear(a.Right, glm::cross(a.Up, a.Forward), 1e-5f);
  ExpectVecNear(a.Up, b.Up, 1e-5f);
}

// ------------------------------------------------------------------------------------------
// Degenerate splines
// ------------------------------------------------------------------------------------------
void ExpectAllFinite(const Spline& s) {
  for (float p : {-1.0f, 0.0f, 0.1f, 0.5f, 0.999f, 1.0f, 3.0f}) {
    EXPECT_TRUE(Finite(s.Evaluate(p))) << p;
    EXPECT_TRUE(Finite(s.Project({1.0f, 2.0f, 3.0f}, 0.0f, p))) << p;
    EXPECT_TRUE(std::isfinite(s.Travel(p, 5.0f)));
    EXPECT_TRUE(std::isfinite(s.DistanceToPercent(p)));
    EXPECT_TRUE(std::isfinite(s.PercentToDistance(p)));
  }
}

TEST(Spline, NoPoints) {
  const Spline s;
  EXPECT_EQ(s.Length(), 0.0f);
  EXPECT_EQ(s.EvaluatePosition(0.5f), Vec3(0.0f));
  ExpectAllFinite(s);
}

TEST(Spline, OnePointIsEverywhere) {
  for (bool closed : {false, true}) {
    const Spline s({{{3, 4, 5}, Axis::Up, 0.0f}}, SplineType::CatmullRom, closed);
    EXPECT_EQ(s.Length(), 0.0f);
    for (float p : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(s.Evaluate(p).Position, Vec3(3, 4, 5));
    EXPECT_EQ(s.Project({10, 10, 10}).Position, Vec3(3, 4, 5));
    ExpectAllFinite(s);
  }
}

TEST(Spline, RepeatedPointsGiveNoNaNAndTheSameCurve) {
  const std::vector<Vec3> clean = {{0, 0, 0}, {5, 0, 10}, {0, 3, 20}, {-4, 0, 30}};
  const std::vector<Vec3> repeated = {{0, 0, 0}, {0, 0, 0}, {5, 0, 10}, {5, 0, 10}, {5, 0, 10},
                                      {0, 3, 20}, {-4, 0, 30}, {-4, 0, 30}};
  for (SplineType type : {SplineType::CatmullRom, SplineType::Linear}) {
    for (bool closed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "linear " << (type == SplineType::Linear) << " closed " << closed);
      const Spline a(Points(clean), type, closed), b(Points(repeated), type, closed);
      ExpectAllFinite(b);
      EXPECT_NEAR(a.Length(), b.Length(), 1e-4f);
      for (int i = 0; i <= 200; ++i) {
        const float p = static_cast<float>(i) / 200.0f;
        const SplineSample sa = a.Evaluate(p), sb = b.Evaluate(p);
        ASSERT_TRUE(Finite(sb)) << p;
        EXPECT_LT(Dist(sa.Position, sb.Position), 1e-4) << p;
        if (type == SplineType::CatmullRom) {
          EXPECT_GT(glm::dot(sa.Forward, sb.Forward), 0.9999f) << p;
        }
      }
    }
  }
}

TEST(Spline, AllPointsTheSame) {
  for (bool closed : {false, true}) {
    const Spline s(Points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), SplineType::CatmullRom, closed);
    EXPECT_EQ(s.Length(), 0.0f);
    EXPECT_EQ(s.Evaluate(0.7f).Position, Vec3(1, 1, 1));
    ExpectAllFinite(s);
  }
}

TEST(Spline, TwoPointsAndSpikes) {
  // Two points: a straight line; closed, a line there and back; a point that doubles back.
  const Spline line(Points({{0, 0, 0}, {0, 0, 10}}));
  EXPECT_NEAR(line.Length(), 10.0f, 1e-5f);
  EXPECT_LT(Dist(line.EvaluatePosition(0.37f), {0, 0, 3.7f}), 1e-4);
  ExpectAllFinite(Spline(Points({{0, 0, 0}, {0, 0, 10}}), SplineType::CatmullRom, true));
  ExpectAllFinite(Spline(Points({{0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {0, 0, 10}})));
}

TEST(Spline, NonFiniteInputIsReplaced) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Spline s({{{0, 0, 0}, Axis::Up, 0.0f}, {{nan, 0, 5}, {nan, 1, 0}, nan}, {{0, 0, 10}, Axis::Up, 0.0f}});
  ExpectAllFinite(s);
  EXPECT_NEAR(s.Length(), 10.0f, 1e-4f);
}

// ------------------------------------------------------------------------------------------
// Distance and travel
// ------------------------------------------------------------------------------------------
TEST(Spline, DistanceAndPercent) {
  const Spline s = Tube();
  const float length = s.Length();
  EXPECT_FLOAT_EQ(s.PercentToDistance(0.25f), 0.25f * length);
  EXPECT_FLOAT_EQ(s.DistanceToPercent(0.25f * length), 0.25f);
  EXPECT_EQ(s.DistanceToPercent(-5.0f), 0.0f);
  EXPECT_EQ(s.DistanceToPercent(length + 5.0f), 1.0f);
  EXPECT_EQ(s.PercentToDistance(2.0f), length);
  const Spline loop = ClosedLoop();
  EXPECT_NEAR(loop.DistanceToPercent(1.25f * loop.Length()), 0.25f, 1e-6f);
  EXPECT_NEAR(loop.DistanceToPercent(-0.25f * loop.Length()), 0.75f, 1e-6f);
}

TEST(Spline, TravelForwardsBackwardsAndAtTheEnds) {
  const Spline s = Tube();
  const float length = s.Length();
  EXPECT_NEAR(s.Travel(0.2f, 0.1f * length), 0.3f, 1e-6f);
  EXPECT_NEAR(s.Travel(0.7f, -0.25f * length), 0.45f, 1e-6f);
  EXPECT_EQ(s.Travel(0.9f, 0.5f * length), 1.0f);
  EXPECT_EQ(s.Travel(0.1f, -length), 0.0f);
  EXPECT_EQ(s.Travel(0.5f, 0.0f), 0.5f);
  // The distance travelled is the distance along the curve: many small steps walk a chord
  // polyline as long as the distance asked for.
  float p = 0.1f;
  Vec3 at = s.EvaluatePosition(p);
  double walked = 0.0;
  for (int i = 0; i < 1000; ++i) {
    p = s.Travel(p, 0.1f);
    const Vec3 next = s.EvaluatePosition(p);
    walked += Dist(next, at);
    at = next;
  }
  EXPECT_NEAR(walked, 100.0, 1e-2);

  const Spline loop = ClosedLoop();
  const float loopLength = loop.Length();
  EXPECT_NEAR(loop.Travel(0.9f, 0.2f * loopLength), 0.1f, 1e-5f);
  EXPECT_NEAR(loop.Travel(0.1f, -0.2f * loopLength), 0.9f, 1e-5f);
  EXPECT_NEAR(loop.Travel(0.5f, 3.0f * loopLength), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace tb
