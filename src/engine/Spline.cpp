#include "engine/Spline.h"

#include "engine/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tb {

// ------------------------------------------------------------------------------------------
// Constants and small helpers
// ------------------------------------------------------------------------------------------
namespace {

// Table samples per Catmull-Rom segment. The inverse map uses cubic Hermite interpolation
// with the curve's speed at both ends, so 16 keeps percent within ~1e-6 of arc length on a
// tube spline; a polyline segment is exact with one interval.
constexpr int kCurveSampleShift = 4;  // 16; a power of two so that indices split by shifts
constexpr int kCurveSamples = 1 << kCurveSampleShift;
constexpr int kMaxSamples = 32;  // bound of the per-segment scratch in Project
static_assert(kCurveSamples <= kMaxSamples);
// Project tests segments' bounding spheres in runs of this many under one sphere.
constexpr int kGroupShift = 3;
constexpr int kGroupSize = 1 << kGroupShift;
// ... and a segment's table intervals in blocks of this many under one sphere.
constexpr int kBlockShift = 2;

// Two control points closer than this are the same point (their segment has no length).
constexpr double kSamePoint2 = 1e-12;

// Gauss-Legendre, 5 nodes on [-1, 1]: exact for polynomials up to degree 9, which makes the
// arc length of a sub-interval of a cubic accurate to float precision.
constexpr std::array<double, 5> kGaussX = {0.0, -0.5384693101056831, 0.5384693101056831,
                                           -0.9061798459386640, 0.9061798459386640};
constexpr std::array<double, 5> kGaussW = {0.5688888888888889, 0.4786286704993665,
                                           0.4786286704993665, 0.2369268850561891,
                                           0.2369268850561891};

using DVec3 = glm::dvec3;

template <typename V, typename T>
V CurvePos(const V& a, const V& b, const V& c, const V& d, T u) {
  return a + u * (b + u * (c + u * d));
}
template <typename V, typename T>
V CurveVel(const V& b, const V& c, const V& d, T u) {
  return b + u * (T(2) * c + T(3) * u * d);
}
template <typename V, typename T>
V CurveAcc(const V& c, const V& d, T u) {
  return T(2) * c + T(6) * u * d;
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit vector perpendicular to unit `f` that does not flicker as f moves a little; the same
// choice as LookRotation's when up is parallel to forward.
Vec3 StablePerpendicular(Vec3 f) {
  const Vec3 r = glm::normalize(glm::cross(std::abs(f.y) < 0.9f ? Axis::Up : Axis::Forward, f));
  return glm::cross(f, r);
}

// Rotation whose columns are the orthonormal, right-handed (in the matrix sense) basis given.
Quat BasisRotation(Vec3 right, Vec3 up, Vec3 forward) {
  glm::mat3 m;
  m[0] = right;
  m[1] = up;
  m[2] = forward;
  return glm::quat_cast(m);
}

}  // namespace

// ------------------------------------------------------------------------------------------
// Construction: segments and the arc-length table
// ------------------------------------------------------------------------------------------
Spline::Spline(std::vector<SplinePoint> points, SplineType type, bool closed) {
  SetPoints(std::move(points), type, closed);
}

void Spline::SetPoints(std::vector<SplinePoint> points, SplineType type, bool closed) {
  _points = std::move(points);
  _type = type;
  _closed = closed;
  Rebuild();
}

void Spline::SetPoints(std::vector<SplinePoint> points) { SetPoints(std::move(points), _type, _closed); }

void Spline::Rebuild() {
  _segments.clear();
  _samples.clear();
  _bounds.clear();
  _groupBounds.clear();
  _blocks.clear();
  _intervalStarts.clear();
  _buckets.clear();
  _bucketScale = 0.0f;
  _lastInterval = 0;
  _length = 0.0f;
  _sampleShift = _type == SplineType::Linear ? 0 : kCurveSampleShift;
  _samplesPerSegment = 1 << _sampleShift;

  // Bad data gets a safe default and one line, never NaN further down.
  int badPoints = 0;
  for (size_t i = 0; i < _points.size(); ++i) {
    SplinePoint& p = _points[i];
    if (!Finite(p.Position)) {
      p.Position = i > 0 ? _points[i - 1].Position : Vec3(0.0f);
      ++badPoints;
    }
    if (!Finite(p.Up)) {
      p.Up = Axis::Up;
      ++badPoints;
    }
    if (!std::isfinite(p.Roll)) {
      p.Roll = 0.0f;
      ++badPoints;
    }
  }
  if (badPoints > 0) Log::Error("Spline: {} control point values were not finite; replaced", badPoints);

  const int n = static_cast<int>(_points.size());
  if (n == 0) return;

  auto pos = [&](int i) { return DVec3(_points[static_cast<size_t>(i)].Position); };
  auto upOf = [&](int i) {
    const Vec3 u = SafeNormalize(_points[static_cast<size_t>(i)].Up);
    return u == Vec3(0.0f) ? Axis::Up : u;
  };
  auto same = [](const DVec3& a, const DVec3& b) {
    const DVec3 d = b - a;
    return glm::dot(d, d) < kSamePoint2;
  };

  // One point: a single segment of no length, so that every query has a place to sit.
  const int segmentCount = n == 1 ? 1 : (_closed ? n : n - 1);
  _segments.resize(static_cast<size_t>(segmentCount));

  for (int i = 0; i < segmentCount; ++i) {
    const int j = (i + 1) % n;
    Segment& seg = _segments[static_cast<size_t>(i)];
    const DVec3 p1 = pos(i), p2 = pos(j);
    seg.Up0 = upOf(i);
    seg.Up1 = upOf(j);
    seg.Roll0 = _points[static_cast<size_t>(i)].Roll;
    seg.Roll1 = _points[static_cast<size_t>(j)].Roll;
    seg.A = p1;
    if (same(p1, p2)) continue;  // no length: B = C = D = 0

    const DVec3 d12 = p2 - p1;
    if (_type == SplineType::Linear) {
      seg.B = d12;
      continue;
    }

    // Neighbours: the nearest point before p1 and after p2 that differs from them (so that a
    // repeated point gives no zero knot interval), or a phantom mirrored through the end.
    DVec3 p0 = 2.0 * p1 - p2, p3 = 2.0 * p2 - p1;
    for (int step = 1; step < n; ++step) {
      const int k = _closed ? (i - step + n) % n : i - step;
      if (k < 0) break;
      if (!same(pos(k), p1)) {
        p0 = pos(k);
        break;
      }
    }
    for (int step = 1; step < n; ++step) {
      const int k = _closed ? (j + step) % n : j + step;
      if (k >= n) break;
      if (!same(pos(k), p2)) {
        p3 = pos(k);
        break;
      }
    }

    // Centripetal Catmull-Rom (alpha = 0.5: knot intervals are square roots of the chord
    // lengths). Unlike the uniform kind it never forms cusps or loops inside a segment, and
    // it keeps close to the polygon where control points are unevenly spaced, which a tube
    // that riders see from the inside needs. Written as a cubic Hermite segment whose end
    // tangents are the non-uniform Catmull-Rom ones scaled to u in [0, 1].
    const double t01 = std::sqrt(glm::length(p1 - p0));
    const double t12 = std::sqrt(glm::length(d12));
    const double t23 = std::sqrt(glm::length(p3 - p2));
    const DVec3 m1 = ((p1 - p0) / t01 - (p2 - p0) / (t01 + t12) + d12 / t12) * t12;
    const DVec3 m2 = (d12 / t12 - (p3 - p1) / (t12 + t23) + (p3 - p2) / t23) * t12;
    seg.B = m1;
    seg.C = 3.0 * d12 - 2.0 * m1 - m2;
    seg.D = -2.0 * d12 + m1 + m2;
  }

  // Where the tangent vanishes (a segment of no length, a cusp), forward is the chord, or the
  // chord of the nearest segment that has one.
  std::vector<int> withLength;
  for (int i = 0; i < segmentCount; ++i) {
    const Segment& s = _segments[static_cast<size_t>(i)];
    const DVec3 chord = CurvePos(s.A, s.B, s.C, s.D, 1.0) - s.A;
    if (glm::dot(chord, chord) > 0.0) withLength.push_back(i);
  }
  for (int i = 0; i < segmentCount; ++i) {
    Segment& s = _segments[static_cast<size_t>(i)];
    if (withLength.empty()) {
      s.Chord = Axis::Forward;
      continue;
    }
    int nearest = withLength.front();
    for (int k : withLength) {
      if (std::abs(k - i) < std::abs(nearest - i)) nearest = k;
    }
    const Segment& o = _segments[static_cast<size_t>(nearest)];
    s.Chord = Vec3(glm::normalize(CurvePos(o.A, o.B, o.C, o.D, 1.0) - o.A));
  }

  // The table: positions, cumulative arc length and speed at u = k / S, plus how far the curve
  // may stray from each chord (|C - chord| <= h^2 / 8 * max|C''| per axis, C'' linear in u).
  const int S = _samplesPerSegment;
  const double h = 1.0 / S;
  float maxCoord = 0.0f;
  for (const SplinePoint& p : _points) {
    maxCoord = std::max({maxCoord, std::abs(p.Position.x), std::abs(p.Position.y), std::abs(p.Position.z)});
  }
  // Float rounding of stored positions; the bounds below must not miss by that much.
  const float roundSlack = 4.0f * std::numeric_limits<float>::epsilon() * (1.0f + maxCoord);

  _samples.resize(static_cast<size_t>(segmentCount) * static_cast<size_t>(S + 1));
  _bounds.resize(static_cast<size_t>(segmentCount));
  _blockShift = std::min(kBlockShift, _sampleShift);
  _blockSize = 1 << _blockShift;
  _blocksPerSegment = S >> _blockShift;
  _blocks.resize(static_cast<size_t>(segmentCount * _blocksPerSegment));
  double cumulative = 0.0;
  for (int i = 0; i < segmentCount; ++i) {
    Segment& seg = _segments[static_cast<size_t>(i)];
    const DVec3 a = seg.A, b = seg.B, c = seg.C, d = seg.D;
    seg.Start = static_cast<float>(cumulative);
    Sample* row = &_samples[static_cast<size_t>(i) * static_cast<size_t>(S + 1)];
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (int k = 0; k <= S; ++k) {
      const double u = k * h;
      if (k > 0) {
        double len = 0.0;
        const double mid = u - 0.5 * h;
        for (size_t g = 0; g < kGaussX.size(); ++g) {
          len += kGaussW[g] * glm::length(CurveVel(b, c, d, mid + 0.5 * h * kGaussX[g]));
        }
        cumulative += 0.5 * h * len;
      }
      Sample& s = row[k];
      s.Position = Vec3(CurvePos(a, b, c, d, u));
      s.Distance = static_cast<float>(cumulative);
      s.Speed = static_cast<float>(glm::length(CurveVel(b, c, d, u)));
      if (k < S) {
        const DVec3 acc0 = glm::abs(CurveAcc(c, d, u)), acc1 = glm::abs(CurveAcc(c, d, u + h));
        s.ChordSlack = static_cast<float>(h * h / 8.0 * glm::length(glm::max(acc0, acc1))) + roundSlack;
      }
      lo = glm::min(lo, s.Position);
      hi = glm::max(hi, s.Position);
    }
    seg.Length = static_cast<float>(cumulative) - seg.Start;
    const Vec3 center = 0.5f * (lo + hi);
    float radius = 0.0f, slack = 0.0f;
    for (int k = 0; k <= S; ++k) {
      radius = std::max(radius, glm::length(row[k].Position - center));
      if (k == S) break;
      slack = std::max(slack, row[k].ChordSlack);
      row[k].Chord = row[k + 1].Position - row[k].Position;
      const float chord2 = glm::dot(row[k].Chord, row[k].Chord);
      row[k].InvChordLength2 = chord2 > 0.0f ? 1.0f / chord2 : 0.0f;
      // Locate's inverse, u(s) as a cubic Hermite between the samples, with du/ds = 1 / speed
      // at both ends in units of the interval's mean slope. Slopes kept in [0, 3] keep it
      // monotonic (Fritsch-Carlson); a stop of the curve (speed 0) gets the steepest one.
      const float span = row[k + 1].Distance - row[k].Distance;
      row[k].InvSpan = span > 0.0f ? 1.0f / span : 0.0f;
      auto slope = [&](float speed) {
        return speed > 0.0f ? std::min(span / (static_cast<float>(h) * speed), 3.0f) : 3.0f;
      };
      row[k].Slope0 = slope(row[k].Speed);
      row[k].Slope1 = slope(row[k + 1].Speed);
    }
    // The curve is within slack of a chord, and chords are inside the samples' sphere.
    _bounds[static_cast<size_t>(i)] = Vec4(center, seg.Length > 0.0f ? radius + slack + roundSlack : -1.0f);
    // The same chord bound for each block of table intervals, so that Project tests the
    // chords of a few blocks only.
    for (int k0 = 0; k0 < S; k0 += _blockSize) {
      const int k1 = std::min(k0 + _blockSize, S);
      Block& block = _blocks[static_cast<size_t>(i * _blocksPerSegment + (k0 >> _blockShift))];
      block.Chord = row[k1].Position - row[k0].Position;
      const float chord2 = glm::dot(block.Chord, block.Chord);
      block.InvChordLength2 = chord2 > 0.0f ? 1.0f / chord2 : 0.0f;
      const double w = (k1 - k0) * h;
      const DVec3 acc0 = glm::abs(CurveAcc(c, d, k0 * h)), acc1 = glm::abs(CurveAcc(c, d, k1 * h));
      block.Slack = seg.Length > 0.0f ? static_cast<float>(w * w / 8.0 * glm::length(glm::max(acc0, acc1))) + roundSlack : -1.0f;
    }
  }
  _length = static_cast<float>(cumulative);

  // Spheres around runs of segment spheres (radius < 0 when none of the run has length).
  for (int g0 = 0; g0 < segmentCount; g0 += kGroupSize) {
    const int g1 = std::min(g0 + kGroupSize, segmentCount);
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (int i = g0; i < g1; ++i) {
      const Vec4 b = _bounds[static_cast<size_t>(i)];
      if (b.w < 0.0f) continue;
      lo = glm::min(lo, Vec3(b) - b.w);
      hi = glm::max(hi, Vec3(b) + b.w);
    }
    if (lo.x > hi.x) {
      _groupBounds.emplace_back(0.0f, 0.0f, 0.0f, -1.0f);
      continue;
    }
    const Vec3 center = 0.5f * (lo + hi);
    float radius = 0.0f;
    for (int i = g0; i < g1; ++i) {
      const Vec4 b = _bounds[static_cast<size_t>(i)];
      if (b.w >= 0.0f) radius = std::max(radius, glm::length(Vec3(b) - center) + b.w);
    }
    _groupBounds.emplace_back(center, radius + roundSlack);
  }

  // Buckets of equal length, each naming the last table interval that starts at or before
  // the bucket's start, so that Locate scans a step or two instead of searching.
  if (_length <= 0.0f) return;
  const int intervals = segmentCount * S;
  _intervalStarts.resize(static_cast<size_t>(intervals));
  for (int g = 0; g < intervals; ++g) {
    const Sample& s = _samples[static_cast<size_t>(g + (g >> _sampleShift))];
    _intervalStarts[static_cast<size_t>(g)] = s.Distance;
    if (s.InvSpan > 0.0f) _lastInterval = g;
  }
  _buckets.resize(static_cast<size_t>(intervals));
  _bucketScale = static_cast<float>(intervals) / _length;
  int g = 0;
  for (int b = 0; b < intervals; ++b) {
    const float at = static_cast<float>(b) / _bucketScale;
    while (g + 1 < intervals && _intervalStarts[static_cast<size_t>(g) + 1] <= at) ++g;
    _buckets[static_cast<size_t>(b)] = g;
  }
}

// ------------------------------------------------------------------------------------------
// Percent, distance and curve parameter
// ------------------------------------------------------------------------------------------
float Spline::WrapPercent(float percent) const {
  if (!std::isfinite(percent)) return 0.0f;
  if (!_closed) return glm::clamp(percent, 0.0f, 1.0f);
  if (percent < 0.0f || percent > 1.0f) percent -= std::floor(percent);
  return glm::clamp(percent, 0.0f, 1.0f);
}

float Spline::DistanceToPercent(float distance) const {
  if (_length <= 0.0f || !std::isfinite(distance)) return 0.0f;
  return WrapPercent(distance / _length);
}

float Spline::PercentToDistance(float percent) const { return WrapPercent(percent) * _length; }

float Spline::Travel(float fromPercent, float distance) const {
  if (_length <= 0.0f || !std::isfinite(distance)) return WrapPercent(fromPercent);
  return DistanceToPercent(PercentToDistance(fromPercent) + distance);
}

float Spline::PointPercent(int index) const {
  const int n = static_cast<int>(_points.size());
  if (n == 0 || _length <= 0.0f) return 0.0f;
  if (_closed) index = ((index % n) + n) % n;
  if (index <= 0) return 0.0f;
  if (index >= static_cast<int>(_segments.size())) return 1.0f;
  return _segments[static_cast<size_t>(index)].Start / _length;
}

Spline::Location Spline::Locate(float distance) const {
  if (_segments.empty() || _length <= 0.0f) return {};
  distance = glm::clamp(distance, 0.0f, _length);
  // The last table interval that starts at or before `distance`, but not past the last one
  // that has length (trailing repeated points), whose tangent is real.
  const int bucket = std::min(static_cast<int>(distance * _bucketScale), static_cast<int>(_buckets.size()) - 1);
  int g = _buckets[static_cast<size_t>(bucket)];
  while (g < _lastInterval && _intervalStarts[static_cast<size_t>(g) + 1] <= distance) ++g;
  g = std::min(g, _lastInterval);

  const int si = g >> _sampleShift, k = g & (_samplesPerSegment - 1);
  const Sample& s = _samples[static_cast<size_t>(g + si)];
  const float t = glm::clamp((distance - s.Distance) * s.InvSpan, 0.0f, 1.0f);
  const float t2 = t * t, t3 = t2 * t;
  const float f = (t3 - 2.0f * t2 + t) * s.Slope0 + (-2.0f * t3 + 3.0f * t2) + (t3 - t2) * s.Slope1;
  return {si, (static_cast<float>(k) + glm::clamp(f, 0.0f, 1.0f)) / static_cast<float>(_samplesPerSegment)};
}

float Spline::DistanceAt(int segment, double u) const {
  const Segment& seg = _segments[static_cast<size_t>(segment)];
  const int S = _samplesPerSegment;
  const int k = std::clamp(static_cast<int>(u * S), 0, S - 1);
  const Sample& s = _samples[static_cast<size_t>(segment) * static_cast<size_t>(S + 1) + static_cast<size_t>(k)];
  const double u0 = static_cast<double>(k) / S;
  const double half = 0.5 * (u - u0);
  if (half <= 0.0) return s.Distance;
  const DVec3 b = seg.B, c = seg.C, d = seg.D;
  double len = 0.0;
  for (size_t g = 0; g < kGaussX.size(); ++g) {
    len += kGaussW[g] * glm::length(CurveVel(b, c, d, u0 + half * (1.0 + kGaussX[g])));
  }
  return s.Distance + static_cast<float>(half * len);
}

// ------------------------------------------------------------------------------------------
// Evaluation
// ------------------------------------------------------------------------------------------
SplineSample Spline::FrameAt(const Location& at, float percent) const {
  SplineSample out;
  out.Percent = percent;
  if (_segments.empty()) return out;
  const Segment& seg = _segments[static_cast<size_t>(at.Segment)];
  const float u = at.U;
  out.Position = Vec3(CurvePos(seg.A, seg.B, seg.C, seg.D, static_cast<double>(u)));

  // Forward: the tangent, or the chord where the curve stands still.
  const Vec3 vel(CurveVel(seg.B, seg.C, seg.D, static_cast<double>(u)));
  const float speed2 = glm::dot(vel, vel);
  const float still = 1e-5f * std::max(seg.Length, 1e-3f);
  const Vec3 f = speed2 > still * still ? vel * glm::inversesqrt(speed2) : seg.Chord;

  // Up: the points' Up blended along the segment and made perpendicular to forward, then
  // turned by the blended roll about forward.
  Vec3 up = glm::mix(seg.Up0, seg.Up1, u);
  up -= f * glm::dot(up, f);
  const float upLen2 = glm::dot(up, up);
  up = upLen2 > 1e-6f ? up * glm::inversesqrt(upLen2) : StablePerpendicular(f);
  const float roll = (seg.Roll0 + (seg.Roll1 - seg.Roll0) * u) * Deg2Rad;
  if (roll != 0.0f) {
    // Rodrigues about f for an up perpendicular to it (so it stays unit and perpendicular);
    // +roll turns Right toward Up.
    up = up * std::cos(roll) + glm::cross(f, up) * std::sin(roll);
  }
  const Vec3 right = glm::cross(up, f);  // unit: up and f are perpendicular unit vectors

  out.Forward = f;
  out.Up = up;
  out.Right = right;
  out.Rotation = BasisRotation(right, up, f);
  return out;
}

SplineSample Spline::Evaluate(float percent) const {
  const float p = WrapPercent(percent);
  return FrameAt(Locate(p * _length), p);
}

Vec3 Spline::EvaluatePosition(float percent) const {
  if (_segments.empty()) return Vec3(0.0f);
  const Location at = Locate(WrapPercent(percent) * _length);
  const Segment& seg = _segments[static_cast<size_t>(at.Segment)];
  return Vec3(CurvePos(seg.A, seg.B, seg.C, seg.D, static_cast<double>(at.U)));
}

// ------------------------------------------------------------------------------------------
// Projection
// ------------------------------------------------------------------------------------------
// Nearest point to `point` on the segment's curve over u in [ua, ub]; updates the best when
// nearer. With g(u) = (C - p) . C', half the squared distance's derivative, a minimum inside
// an interval where g rises (g' > 0 throughout) is its one root, found by Newton's method kept
// inside the bracket; where g falls (the distance is concave) only the ends can be nearest;
// where neither can be shown (the point sits near a centre of curvature) the interval is
// halved. Double precision so that far from the origin the answer stays well under a
// millimetre.
namespace {
struct CurveProbe {
  DVec3 A, B, C, D;  // A already relative to the point
  double& BestDist2;
  double& BestU;

  struct At {
    double U, Dist2, G, DG;
    double Speed2, Acc2;
  };
  At Eval(double u) const {
    const DVec3 rel = CurvePos(A, B, C, D, u), vel = CurveVel(B, C, D, u), acc = CurveAcc(C, D, u);
    const double speed2 = glm::dot(vel, vel);
    return {u, glm::dot(rel, rel), glm::dot(rel, vel), speed2 + glm::dot(rel, acc), speed2, glm::dot(acc, acc)};
  }

  void Consider(const At& at) const {
    if (at.Dist2 < BestDist2) {
      BestDist2 = at.Dist2;
      BestU = at.U;
    }
  }

  // How far g' may differ inside [a, b] from its value at the nearer end: half the width times
  // a bound on |g''|.
  double SlopeSlack(const At& a, const At& b) const {
    const double w = b.U - a.U;
    // A bound on |g''| = |3 C' . C'' + (C - p) . 6 D| over the interval, from bounds on each
    // factor: the norm of C'' (linear in u) peaks at an end, and every u is within w / 2 of one.
    const double acc = std::sqrt(std::max(a.Acc2, b.Acc2));
    const double speed = std::sqrt(std::max(a.Speed2, b.Speed2)) + 0.5 * w * acc;
    const double dist = std::sqrt(std::max(a.Dist2, b.Dist2)) + 0.5 * w * speed;
    return 0.5 * w * (3.0 * speed * acc + dist * 6.0 * glm::length(D));
  }
  /// g rises over [a, b] (the squared distance is convex there), as Search first tests it.
  bool Convex(const At& a, const At& b) const { return std::min(a.DG, b.DG) > SlopeSlack(a, b); }

  void Search(const At& a, const At& b, int depth) const {
    const double bound = SlopeSlack(a, b);
    if (std::min(a.DG, b.DG) > bound) {
      if (a.G < 0.0 && b.G > 0.0) Root(a, b);
      return;
    }
    if (std::max(a.DG, b.DG) < -bound || depth == 0) {
      if (depth == 0 && a.G < 0.0 && b.G > 0.0) Root(a, b);
      return;
    }
    const At mid = Eval(0.5 * (a.U + b.U));
    Consider(mid);
    Search(a, mid, depth - 1);
    Search(mid, b, depth - 1);
  }

  // The root of a rising g between a (g < 0) and b (g > 0).
  void Root(const At& a, const At& b) const {
    double lo = a.U, hi = b.U;
    double u = a.U - a.G * (b.U - a.U) / (b.G - a.G);  // secant start
    // Every iterate is a point of the curve, so each may be the best; a step of 1e-10 of a
    // segment is far below a float's resolution of the position.
    for (int iter = 0; iter < 40; ++iter) {
      const At at = Eval(u);
      Consider(at);
      if (at.G < 0.0) lo = u; else hi = u;
      double next = at.DG > 0.0 ? u - at.G / at.DG : 0.5 * (lo + hi);
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      if (std::abs(next - u) < 1e-10 || hi - lo < 1e-10) break;
      u = next;
    }
  }
};
}  // namespace

void Spline::RefineInInterval(const Segment& seg, double ua, double ub, const glm::dvec3& point,
                              double& bestDist2, double& bestU) const {
  const CurveProbe probe{seg.A - point, seg.B, seg.C, seg.D, bestDist2, bestU};
  const CurveProbe::At a = probe.Eval(ua), b = probe.Eval(ub);
  probe.Consider(a);
  probe.Consider(b);
  // 16 halvings of a table interval reach ~1e-6 of a segment.
  probe.Search(a, b, 16);
}

bool Spline::MayComeWithin(Vec3 point, float from, float to, float distance) const {
  if (_segments.empty() || _length <= 0.0f || !Finite(point) || !std::isfinite(distance)) return true;
  from = std::isfinite(from) ? glm::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? glm::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  // Project's own test of a table interval: the curve strays from the chord by at most its
  // slack, so nothing in it is nearer than the chord's distance less the slack.
  const Location first = Locate(from * _length), last = Locate(to * _length);
  const int S = _samplesPerSegment;
  const int g0 = first.Segment * S + std::clamp(static_cast<int>(first.U * static_cast<float>(S)), 0, S - 1);
  const int g1 = last.Segment * S + std::clamp(static_cast<int>(std::ceil(last.U * static_cast<float>(S))) - 1, 0, S - 1);
  distance = std::max(distance, 0.0f);
  for (int g = g0; g <= std::max(g0, g1); ++g) {
    const Sample& s = _samples[static_cast<size_t>(g + (g >> _sampleShift))];
    const Vec3 rel = point - s.Position;
    const float t = glm::clamp(glm::dot(rel, s.Chord) * s.InvChordLength2, 0.0f, 1.0f);
    const Vec3 off = rel - t * s.Chord;
    const float reach = distance + s.ChordSlack;
    if (glm::dot(off, off) < reach * reach) return true;
  }
  return false;
}

bool Spline::StaysFartherThan(Vec3 centre, const std::array<Vec3, 3>& half, float from, float to, float distance) const {
  if (_segments.empty() || _length <= 0.0f || !Finite(centre) || !std::isfinite(distance)) return false;
  for (const Vec3& h : half) {
    if (!Finite(h)) return false;
  }
  from = std::isfinite(from) ? glm::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? glm::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  // Along each of the box's axes the box covers its centre's place give or take the sum of
  // its half sides there; a table interval's curve covers its chord's give or take its slack.
  // Where those stay apart by more than the distance along some axis, so do the two.
  std::array<Vec3, 3> axis{};
  std::array<float, 3> lo{}, hi{};
  int axes = 0;
  const float reach = std::max(distance, 0.0f) * (1.0f + 1e-4f) + 1e-4f;
  for (const Vec3& h : half) {
    const float len = glm::length(h);
    if (len < 1e-6f) continue;
    const Vec3 n = h / len;
    const float c = glm::dot(centre, n);
    const float r = std::abs(glm::dot(half[0], n)) + std::abs(glm::dot(half[1], n)) + std::abs(glm::dot(half[2], n));
    axis[static_cast<size_t>(axes)] = n;
    lo[static_cast<size_t>(axes)] = c - r - reach;
    hi[static_cast<size_t>(axes)] = c + r + reach;
    ++axes;
  }
  if (axes == 0) return false;
  const Location first = Locate(from * _length), last = Locate(to * _length);
  const int S = _samplesPerSegment;
  const int g0 = first.Segment * S + std::clamp(static_cast<int>(first.U * static_cast<float>(S)), 0, S - 1);
  const int g1 = std::max(g0, last.Segment * S + std::clamp(static_cast<int>(std::ceil(last.U * static_cast<float>(S))) - 1, 0, S - 1));
  // A sphere that holds a run of segments (or one) lets all of them go at once.
  const auto sphereApart = [&](const Vec4& sphere) {
    if (sphere.w < 0.0f) return false;
    for (size_t i = 0; i < static_cast<size_t>(axes); ++i) {
      const float c = glm::dot(Vec3(sphere), axis[i]);
      if (c - sphere.w > hi[i] || c + sphere.w < lo[i]) return true;
    }
    return false;
  };
  int testedGroup = -1;
  for (int g = g0; g <= g1;) {
    const int segment = g / S;
    const int group = segment >> kGroupShift;
    if (group != testedGroup) {
      testedGroup = group;
      if (sphereApart(_groupBounds[static_cast<size_t>(group)])) {
        g = std::min(((group + 1) << kGroupShift) * S - 1, g1) + 1;
        continue;
      }
    }
    const int segmentEnd = std::min((segment + 1) * S - 1, g1);
    if (sphereApart(_bounds[static_cast<size_t>(segment)])) {
      g = segmentEnd + 1;
      continue;
    }
    for (; g <= segmentEnd; ++g) {
      const Sample& s = _samples[static_cast<size_t>(g + (g >> _sampleShift))];
      bool apart = false;
      for (size_t i = 0; i < static_cast<size_t>(axes) && !apart; ++i) {
        const float a = glm::dot(s.Position, axis[i]), b = a + glm::dot(s.Chord, axis[i]);
        apart = std::min(a, b) - s.ChordSlack > hi[i] || std::max(a, b) + s.ChordSlack < lo[i];
      }
      if (!apart) return false;
    }
  }
  return true;
}

bool Spline::StaysFartherThan(Vec3 point, float from, float to, float distance) const {
  if (_segments.empty() || _length <= 0.0f) return false;
  from = std::isfinite(from) ? glm::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? glm::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  return StaysFartherThan(Locate(from * _length), Locate(to * _length), point, distance);
}

bool Spline::StaysFartherThan(const Range& range, Vec3 point, float distance) const {
  if (!range.Usable || _segments.empty() || _length <= 0.0f) return false;
  return StaysFartherThan({range.FirstSegment, range.FirstU}, {range.LastSegment, range.LastU}, point, distance);
}

bool Spline::StaysFartherThan(const Location& first, const Location& last, Vec3 point, float distance) const {
  if (!Finite(point) || !std::isfinite(distance)) return false;
  const int S = _samplesPerSegment, B = _blockSize;
  // A margin well above the rounding of the bounds and of the point.
  const float reach = std::max(distance, 0.0f) * (1.0f + 1e-4f) + 1e-4f;
  const auto mayReach = [&](const Vec4& sphere) {
    const Vec3 off = point - Vec3(sphere);
    const float r = reach + sphere.w;
    return sphere.w >= 0.0f && glm::dot(off, off) < r * r;
  };
  // Within `slack` of the chord from `start` along `chord` (as Project's own tests).
  const auto chordReach = [&](Vec3 start, Vec3 chord, float invChordLength2, float slack) {
    const Vec3 rel = point - start;
    const float t = glm::clamp(glm::dot(rel, chord) * invChordLength2, 0.0f, 1.0f);
    const Vec3 off = rel - t * chord;
    const float r = reach + slack;
    return slack >= 0.0f && glm::dot(off, off) < r * r;
  };
  const int group0 = first.Segment >> kGroupShift, group1 = last.Segment >> kGroupShift;
  for (int g = group0; g <= group1; ++g) {
    if (!mayReach(_groupBounds[static_cast<size_t>(g)])) continue;
    const int s0 = std::max(g << kGroupShift, first.Segment);
    const int s1 = std::min((g << kGroupShift) + kGroupSize - 1, last.Segment);
    for (int si = s0; si <= s1; ++si) {
      if (!mayReach(_bounds[static_cast<size_t>(si)])) continue;
      const double uLo = si == first.Segment ? static_cast<double>(first.U) : 0.0;
      const double uHi = si == last.Segment ? static_cast<double>(last.U) : 1.0;
      const int k0 = std::clamp(static_cast<int>(uLo * S), 0, S - 1);
      const int k1 = std::clamp(static_cast<int>(std::ceil(uHi * S)) - 1, k0, S - 1);
      const Block* blocks = &_blocks[static_cast<size_t>(si * _blocksPerSegment)];
      const Sample* row = &_samples[static_cast<size_t>(si) * static_cast<size_t>(S + 1)];
      for (int b = k0 >> _blockShift; b <= k1 >> _blockShift; ++b) {
        if (!chordReach(row[b * B].Position, blocks[b].Chord, blocks[b].InvChordLength2, blocks[b].Slack)) continue;
        const int b1 = std::min(b * B + B - 1, k1);
        for (int k = std::max(b * B, k0); k <= b1; ++k) {
          if (chordReach(row[k].Position, row[k].Chord, row[k].InvChordLength2, row[k].ChordSlack)) return false;
        }
      }
    }
  }
  return true;
}

Spline::Range Spline::MakeRange(float from, float to) const {
  Range r;
  r.From = std::isfinite(from) ? glm::clamp(from, 0.0f, 1.0f) : 0.0f;
  r.To = std::isfinite(to) ? glm::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (r.From > r.To) std::swap(r.From, r.To);
  if (_segments.empty() || _length <= 0.0f) return r;
  const Location first = Locate(r.From * _length), last = Locate(r.To * _length);
  r.FirstSegment = first.Segment;
  r.FirstU = first.U;
  r.LastSegment = last.Segment;
  r.LastU = last.U;
  // What Project makes of a best place at the range's very start (u = first.U).
  const double u = static_cast<double>(first.U);
  const float percent = glm::clamp(DistanceAt(first.Segment, u) / _length, r.From, r.To);
  r.Start = FrameAt(first, percent);
  const Segment& seg = _segments[static_cast<size_t>(first.Segment)];
  r.Start.Position = Vec3(CurvePos(seg.A, seg.B, seg.C, seg.D, u));
  // And of a best place at its very end (u = last.U).
  const double v = static_cast<double>(last.U);
  r.End = FrameAt(last, glm::clamp(DistanceAt(last.Segment, v) / _length, r.From, r.To));
  const Segment& lastSeg = _segments[static_cast<size_t>(last.Segment)];
  r.End.Position = Vec3(CurvePos(lastSeg.A, lastSeg.B, lastSeg.C, lastSeg.D, v));
  r.Usable = true;
  return r;
}

bool Spline::ProjectOntoStart(const Range& range, Vec3 point, SplineSample& out) const {
  if (!range.Usable || _segments.empty() || _length <= 0.0f || !Finite(point)) return false;
  const int S = _samplesPerSegment;
  const double du = 1.0 / S;
  const int si0 = range.FirstSegment;
  const Segment& seg = _segments[static_cast<size_t>(si0)];
  const double uLo = static_cast<double>(range.FirstU);
  const double uHi = si0 == range.LastSegment ? static_cast<double>(range.LastU) : 1.0;
  const int k0 = std::clamp(static_cast<int>(uLo * S), 0, S - 1);
  const double ua = std::max(k0 * du, uLo), ub = std::min((k0 + 1) * du, uHi);
  if (!(ua < ub)) return false;

  // The start's own table interval, as Project refines it: where the squared distance is
  // shown to be convex over the interval (Search's own test) and rising from its start, the
  // refinement considers the two ends only, and the start is the nearer.
  const DVec3 p(point);
  double unusedDist2 = std::numeric_limits<double>::infinity(), unusedU = 0.0;
  const CurveProbe probe{seg.A - p, seg.B, seg.C, seg.D, unusedDist2, unusedU};
  const CurveProbe::At a = probe.Eval(ua), b = probe.Eval(ub);
  if (!(a.G > 0.0) || !(b.Dist2 > a.Dist2) || !probe.Convex(a, b)) return false;
  if (!OthersStayClear(range, point, static_cast<float>(std::sqrt(a.Dist2)), si0, k0)) return false;
  out = range.Start;
  return true;
}

bool Spline::ProjectOntoEnd(const Range& range, Vec3 point, SplineSample& out) const {
  if (!range.Usable || _segments.empty() || _length <= 0.0f || !Finite(point)) return false;
  const int S = _samplesPerSegment;
  const double du = 1.0 / S;
  const int si1 = range.LastSegment;
  const Segment& seg = _segments[static_cast<size_t>(si1)];
  const double uLo = si1 == range.FirstSegment ? static_cast<double>(range.FirstU) : 0.0;
  const double uHi = static_cast<double>(range.LastU);
  const int kLo = std::clamp(static_cast<int>(uLo * S), 0, S - 1);
  const int k1 = std::clamp(static_cast<int>(std::ceil(uHi * S)) - 1, kLo, S - 1);
  const double ua = std::max(k1 * du, uLo), ub = std::min((k1 + 1) * du, uHi);
  if (!(ua < ub)) return false;

  // The end's own table interval, as Project refines it: convex and still falling at its end,
  // the refinement considers the two ends only, and the end is the nearer.
  const DVec3 p(point);
  double unusedDist2 = std::numeric_limits<double>::infinity(), unusedU = 0.0;
  const CurveProbe probe{seg.A - p, seg.B, seg.C, seg.D, unusedDist2, unusedU};
  const CurveProbe::At a = probe.Eval(ua), b = probe.Eval(ub);
  if (!(b.G < 0.0) || !(a.Dist2 > b.Dist2) || !probe.Convex(a, b)) return false;
  if (!OthersStayClear(range, point, static_cast<float>(std::sqrt(b.Dist2)), si1, k1)) return false;
  out = range.End;
  return true;
}

bool Spline::OthersStayClear(const Range& range, Vec3 point, float d, int skipSegment, int skipInterval) const {
  // Every other table interval's chord (or its block's), widened by how far the curve strays
  // from it, stays clear of the distance with a margin well above the rounding of the bounds
  // (bounds of the curve itself, so Project too can find nothing nearer there).
  const int S = _samplesPerSegment;
  const double uLo = static_cast<double>(range.FirstU);
  const float clear = d * (1.0f + 1e-4f) + 1e-4f;
  auto mayReach = [&](const Vec4& sphere) {
    const Vec3 off = point - Vec3(sphere);
    const float reach = clear + sphere.w;
    return sphere.w >= 0.0f && glm::dot(off, off) < reach * reach;
  };
  const int group0 = range.FirstSegment >> kGroupShift, group1 = range.LastSegment >> kGroupShift;
  for (int g = group0; g <= group1; ++g) {
    if (!mayReach(_groupBounds[static_cast<size_t>(g)])) continue;
    const int s0 = std::max(g << kGroupShift, range.FirstSegment);
    const int s1 = std::min((g << kGroupShift) + kGroupSize - 1, range.LastSegment);
    for (int si = s0; si <= s1; ++si) {
      if (!mayReach(_bounds[static_cast<size_t>(si)])) continue;
      const double lo = si == range.FirstSegment ? uLo : 0.0;
      const double hi = si == range.LastSegment ? static_cast<double>(range.LastU) : 1.0;
      const int k0 = std::clamp(static_cast<int>(lo * S), 0, S - 1);
      const int k1 = std::clamp(static_cast<int>(std::ceil(hi * S)) - 1, 0, S - 1);
      const Sample* row = &_samples[static_cast<size_t>(si) * static_cast<size_t>(S + 1)];
      const Block* blocks = &_blocks[static_cast<size_t>(si * _blocksPerSegment)];
      for (int b = k0 >> _blockShift; b <= k1 >> _blockShift; ++b) {
        // The block's own chord first: the curve in it strays from it by its slack at most.
        const Block& block = blocks[b];
        const Vec3 relBlock = point - row[b * _blockSize].Position;
        const float tBlock = glm::clamp(glm::dot(relBlock, block.Chord) * block.InvChordLength2, 0.0f, 1.0f);
        const Vec3 offBlock = relBlock - tBlock * block.Chord;
        const float reachBlock = clear + block.Slack;
        if (!(block.Slack >= 0.0f && glm::dot(offBlock, offBlock) < reachBlock * reachBlock)) continue;
        const int last = std::min(b * _blockSize + _blockSize - 1, k1);
        for (int k = std::max(b * _blockSize, k0); k <= last; ++k) {
          if (si == skipSegment && k == skipInterval) continue;
          const Sample& s = row[k];
          const Vec3 rel = point - s.Position;
          const float t = glm::clamp(glm::dot(rel, s.Chord) * s.InvChordLength2, 0.0f, 1.0f);
          const Vec3 off = rel - t * s.Chord;
          const float reach = clear + s.ChordSlack;
          if (glm::dot(off, off) < reach * reach) return false;
        }
      }
    }
  }
  return true;
}

SplineSample Spline::Project(Vec3 point, float from, float to) const {
  if (_segments.empty()) return {};
  from = std::isfinite(from) ? glm::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? glm::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  if (_length <= 0.0f || !Finite(point)) return FrameAt(Locate(0.0f), from);

  const Location first = Locate(from * _length), last = Locate(to * _length);
  const int S = _samplesPerSegment;
  const double du = 1.0 / S;
  const DVec3 p(point);
  double bestDist2 = std::numeric_limits<double>::infinity();
  float bestDist = std::numeric_limits<float>::infinity();
  double bestU = first.U;
  int bestSegment = first.Segment;

  // The answer is the nearest of the points that the refinement of table intervals considers;
  // each interval's refinement depends on the interval alone, never on the best found before
  // it. So the intervals may be taken in any order, and an interval may be passed over
  // wherever its bounds show that it holds nothing nearer than the best so far: the nearest
  // point found is the same. The search starts where the nearest place likely is, so that the
  // best is tight at once, then lets every segment, block of intervals and interval go whose
  // bounds stay out of reach. Compared squared, as d - r < best <=> d^2 < (best + r)^2.
  const auto window = [&](int si, int& k0, int& k1, double& uLo, double& uHi) {
    uLo = si == first.Segment ? static_cast<double>(first.U) : 0.0;
    uHi = si == last.Segment ? static_cast<double>(last.U) : 1.0;
    k0 = std::clamp(static_cast<int>(uLo * S), 0, S - 1);
    k1 = std::clamp(static_cast<int>(std::ceil(uHi * S)) - 1, k0, S - 1);
  };
  const auto chordDist2 = [&](const Sample& s) {
    const Vec3 rel = point - s.Position;
    const float t = glm::clamp(glm::dot(rel, s.Chord) * s.InvChordLength2, 0.0f, 1.0f);
    const Vec3 off = rel - t * s.Chord;
    return glm::dot(off, off);
  };
  const auto blockDist2 = [&](Vec3 start, const Block& b) {
    const Vec3 rel = point - start;
    const float t = glm::clamp(glm::dot(rel, b.Chord) * b.InvChordLength2, 0.0f, 1.0f);
    const Vec3 off = rel - t * b.Chord;
    return glm::dot(off, off);
  };
  const auto refine = [&](int si, int k, double uLo, double uHi) {
    const double ua = std::max(k * du, uLo), ub = std::min((k + 1) * du, uHi);
    if (ua > ub) return;
    const double before = bestDist2;
    RefineInInterval(_segments[static_cast<size_t>(si)], ua, ub, p, bestDist2, bestU);
    if (bestDist2 < before) {
      bestSegment = si;
      bestDist = static_cast<float>(std::sqrt(bestDist2));
    }
  };
  // Could the sphere `b` hold a point nearer than the best so far? (Never for radius < 0.)
  const auto reachable = [&](const Vec4& b) {
    const Vec3 off = point - Vec3(b);
    const float reach = bestDist + b.w;
    return b.w >= 0.0f && glm::dot(off, off) < reach * reach;
  };
  const auto centerDist2 = [&](const Vec4& b) {
    const Vec3 off = point - Vec3(b);
    return b.w >= 0.0f ? glm::dot(off, off) : std::numeric_limits<float>::infinity();
  };
  const int group0 = first.Segment >> kGroupShift, group1 = last.Segment >> kGroupShift;
  const auto groupSegments = [&](int group, int& s0, int& s1) {
    s0 = std::max(group << kGroupShift, first.Segment);
    s1 = std::min((group << kGroupShift) + kGroupSize - 1, last.Segment);
  };
  const int B = _blockSize;

  // The start: the segment whose sphere's centre is nearest within the group whose centre is
  // nearest, in it the block whose chord is nearest, and in that the nearest chord.
  int startGroup = group0;
  float nearest2 = std::numeric_limits<float>::infinity();
  for (int g = group0; g <= group1; ++g) {
    const float d2 = centerDist2(_groupBounds[static_cast<size_t>(g)]);
    if (d2 < nearest2) {
      nearest2 = d2;
      startGroup = g;
    }
  }
  int start = -1, startK = -1, s0 = 0, s1 = 0;
  groupSegments(startGroup, s0, s1);
  nearest2 = std::numeric_limits<float>::infinity();
  for (int si = s0; si <= s1; ++si) {
    const float d2 = centerDist2(_bounds[static_cast<size_t>(si)]);
    if (d2 < nearest2) {
      nearest2 = d2;
      start = si;
    }
  }
  if (start >= 0) {
    int k0 = 0, k1 = 0;
    double uLo = 0.0, uHi = 0.0;
    window(start, k0, k1, uLo, uHi);
    const Block* blocks = &_blocks[static_cast<size_t>(start * _blocksPerSegment)];
    const Sample* row = &_samples[static_cast<size_t>(start) * static_cast<size_t>(S + 1)];
    int startBlock = k0 >> _blockShift;
    nearest2 = std::numeric_limits<float>::infinity();
    for (int b = k0 >> _blockShift; b <= k1 >> _blockShift; ++b) {
      const float d2 = blockDist2(row[b * B].Position, blocks[b]);
      if (d2 < nearest2) {
        nearest2 = d2;
        startBlock = b;
      }
    }
    const int b0 = std::max(startBlock * B, k0), b1 = std::min(startBlock * B + B - 1, k1);
    startK = b0;
    float nearestChord2 = std::numeric_limits<float>::infinity();
    for (int k = b0; k <= b1; ++k) {
      const float d2 = chordDist2(row[k]);
      if (d2 < nearestChord2) {
        nearestChord2 = d2;
        startK = k;
      }
    }
    refine(start, startK, uLo, uHi);
  }

  for (int g = group0; g <= group1; ++g) {
    if (!reachable(_groupBounds[static_cast<size_t>(g)])) continue;
    groupSegments(g, s0, s1);
    for (int si = s0; si <= s1; ++si) {
      if (!reachable(_bounds[static_cast<size_t>(si)])) continue;
      int k0 = 0, k1 = 0;
      double uLo = 0.0, uHi = 0.0;
      window(si, k0, k1, uLo, uHi);
      const Block* blocks = &_blocks[static_cast<size_t>(si * _blocksPerSegment)];
      const Sample* row = &_samples[static_cast<size_t>(si) * static_cast<size_t>(S + 1)];
      for (int b = k0 >> _blockShift; b <= k1 >> _blockShift; ++b) {
        const float blockReach = bestDist + blocks[b].Slack;
        if (!(blocks[b].Slack >= 0.0f && blockDist2(row[b * B].Position, blocks[b]) < blockReach * blockReach)) continue;
        const int b0 = std::max(b * B, k0), b1 = std::min(b * B + B - 1, k1);
        for (int k = b0; k <= b1; ++k) {
          if (si == start && k == startK) continue;
          const float reach = bestDist + row[k].ChordSlack;
          if (chordDist2(row[k]) < reach * reach) refine(si, k, uLo, uHi);
        }
      }
    }
  }

  const float percent = glm::clamp(DistanceAt(bestSegment, bestU) / _length, from, to);
  SplineSample out = FrameAt({bestSegment, static_cast<float>(bestU)}, percent);
  // The double-precision position, not its float re-evaluation.
  const Segment& seg = _segments[static_cast<size_t>(bestSegment)];
  out.Position = Vec3(CurvePos(seg.A, seg.B, seg.C, seg.D, bestU));
  return out;
}

}  // namespace tb
