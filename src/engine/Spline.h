#pragma once
// A spline through control points, parameterised by percent of arc length.
//
// Level authors place pieces by percent and riders move by distance, so a percent is always
// proportional to arc length: Evaluate(0.5) is half-way along the curve, not half-way through
// the control points. The curve is a centripetal Catmull-Rom (or a polyline) through every
// control point; an arc-length table built on SetPoints maps percent to curve parameter.
//
// Frame of a sample: Forward is the tangent, Up is the control points' Up (each turned by its
// Roll about the tangent) interpolated along the segment and made perpendicular to Forward,
// Right = cross(Up, Forward) (Math.h's axes: Y up, Z forward, X right). Rotation turns +Z onto
// Forward and +Y onto Up.
//
// A plain value class: copying copies the table, and the const queries share no state, so
// they may run on several threads at once. Degenerate input (no point, one point, repeated
// points) gives degenerate but finite samples, never NaN; non-finite control point values
// are replaced (the previous point, +Y, roll 0) with one error line.

#include "engine/Math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tb {

/// A point of the curve with its frame; what an evaluation or a projection returns.
struct SplineSample {
  float Percent = 0.0f;  ///< 0..1 along the spline, proportional to arc length
  Vec3 Position{0.0f};
  Quat Rotation = IdentityQuat();  ///< rotated +Z = Forward, rotated +Y = Up
  Vec3 Forward{0.0f, 0.0f, 1.0f};
  Vec3 Right{1.0f, 0.0f, 0.0f};
  Vec3 Up{0.0f, 1.0f, 0.0f};
};

/// A control point. Roll is in degrees about the tangent, applied to Up; a positive roll turns
/// Right upward, as a positive euler z does. Roll is interpolated as a number between points,
/// so 0, 180, 360 on three points is one full twist.
struct SplinePoint {
  Vec3 Position{0.0f};
  Vec3 Up{0.0f, 1.0f, 0.0f};
  float Roll = 0.0f;
};

enum class SplineType : std::uint8_t { CatmullRom, Linear };

class Spline {
 public:
  Spline() = default;
  explicit Spline(std::vector<SplinePoint> points, SplineType type = SplineType::CatmullRom,
                  bool closed = false);

  /// Replaces the control points, type and closedness and rebuilds the arc-length table.
  void SetPoints(std::vector<SplinePoint> points, SplineType type, bool closed);
  /// Replaces the control points, keeping type and closedness.
  void SetPoints(std::vector<SplinePoint> points);

  const std::vector<SplinePoint>& Points() const { return _points; }
  bool Closed() const { return _closed; }
  SplineType Type() const { return _type; }

  /// Arc length; 0 with fewer than two distinct points.
  float Length() const { return _length; }

  /// Position and frame at `percent` (clamped to [0, 1]; wrapped when closed).
  SplineSample Evaluate(float percent) const;
  /// Position only at `percent`; cheaper than Evaluate.
  Vec3 EvaluatePosition(float percent) const;

  /// Nearest point of the curve to `point` among percents in [from, to] (swapped when
  /// from > to, clamped to [0, 1]). The global nearest within the range, not a local one.
  /// The range never wraps, also on a closed spline: a window across the seam takes two calls.
  SplineSample Project(Vec3 point, float from = 0.0f, float to = 1.0f) const;

  /// Whether some point of the curve among percents [from, to] (as Project takes them) may lie
  /// within `distance` of `point`; false only when none can. Cheap: the segments' bounds.
  bool MayComeWithin(Vec3 point, float from, float to, float distance) const;

  /// Whether every point of the curve among percents [from, to] (as Project takes them) lies
  /// farther than `distance` from the box with centre `centre` and half sides `half` (any
  /// three edge vectors); false where that is not shown cheaply. The segments' bounds again.
  bool StaysFartherThan(Vec3 centre, const std::array<Vec3, 3>& half, float from, float to, float distance) const;

  /// Whether every point of the curve among percents [from, to] (as Project takes them) lies
  /// farther than `distance` from `point`; false where that is not shown cheaply. Bounds of
  /// groups of segments, segments, blocks and table intervals, each only where the one
  /// around it cannot tell.
  bool StaysFartherThan(Vec3 point, float from, float to, float distance) const;

  /// A range of percents made ready for many ProjectOntoStart calls: where it starts and
  /// ends on the curve, and what Project answers for a point whose nearest place is its start.
  struct Range {
    float From = 0.0f, To = 0.0f;  ///< clamped and ordered as Project takes them
    bool Usable = false;           ///< false on a curve without length
    int FirstSegment = 0, LastSegment = 0;
    float FirstU = 0.0f, LastU = 0.0f;
    SplineSample Start;
    SplineSample End;  ///< the same for a point whose nearest place is the range's end
  };
  Range MakeRange(float from, float to) const;
  /// Project(point, range.From, range.To) for a point that lies behind the range's start:
  /// when the curve plainly runs away from `point` from there on and nothing further along
  /// the range comes as near, true with `out` exactly as Project gives it (range.Start).
  /// False where that is not shown cheaply (then Project must answer). Much cheaper than
  /// Project for the pieces a rider has passed, which the window behind him still holds.
  bool ProjectOntoStart(const Range& range, Vec3 point, SplineSample& out) const;
  /// The same for a point beyond the range's end (`out` then is range.End): the pieces far
  /// ahead, and the far ends of long ones, which the window ahead of a rider holds.
  bool ProjectOntoEnd(const Range& range, Vec3 point, SplineSample& out) const;
  /// StaysFartherThan(point, range.From, range.To, distance), for many points over one range.
  bool StaysFartherThan(const Range& range, Vec3 point, float distance) const;

  /// Percent at `distance` along the spline (clamped to [0, Length]; wrapped when closed).
  float DistanceToPercent(float distance) const;
  /// Distance along the spline at `percent` (clamped to [0, 1]; wrapped when closed).
  float PercentToDistance(float percent) const;
  /// Percent reached after moving `distance` (negative: backwards) from `fromPercent`;
  /// stops at the ends of an open spline, wraps around a closed one.
  float Travel(float fromPercent, float distance) const;

  /// Percent of control point `index` (0 for the first; 1 for the last of an open spline).
  float PointPercent(int index) const;

 private:
  // One curve segment between two control points: position(u) = A + u (B + u (C + u D)),
  // u in [0, 1]. In double so that neighbouring segments meet exactly (float coefficients
  // leave gaps of ~1e-5 at 300 units, enough to mislead a projection).
  struct Segment {
    glm::dvec3 A{0.0}, B{0.0}, C{0.0}, D{0.0};
    Vec3 Up0{Axis::Up}, Up1{Axis::Up};  // the two points' Up, normalised, before roll
    float Roll0 = 0.0f, Roll1 = 0.0f;
    Vec3 Chord{Axis::Forward};  // forward to use where the tangent vanishes
    float Start = 0.0f;         // arc length at u = 0
    float Length = 0.0f;
  };
  // Arc-length table entry: _samplesPerSegment + 1 per segment, segment-major, at u = k / S.
  struct Sample {
    Vec3 Position{0.0f};
    float Distance = 0.0f;      // arc length from the spline's start
    float Speed = 0.0f;         // |dC/du| at this sample (0 where the curve stops)
    // Of the interval to the next sample of the segment:
    Vec3 Chord{0.0f};
    float InvChordLength2 = 0.0f;
    float ChordSlack = 0.0f;    // how far the curve may stray from the chord
    float InvSpan = 0.0f;       // 1 / its arc length (0 when it has none)
    float Slope0 = 1.0f, Slope1 = 1.0f;  // du/ds at its ends, in units of the mean slope
  };
  struct Location {
    int Segment = 0;
    float U = 0.0f;
  };

  void Rebuild();
  float WrapPercent(float percent) const;
  Location Locate(float distance) const;
  float DistanceAt(int segment, double u) const;
  SplineSample FrameAt(const Location& at, float percent) const;
  bool StaysFartherThan(const Location& first, const Location& last, Vec3 point, float distance) const;
  // Whether every table interval of `range` but one stays farther than `d` from `point`.
  bool OthersStayClear(const Range& range, Vec3 point, float d, int skipSegment, int skipInterval) const;
  void RefineInInterval(const Segment& seg, double ua, double ub, const glm::dvec3& point,
                        double& bestDist2, double& bestU) const;

  std::vector<SplinePoint> _points;
  SplineType _type = SplineType::CatmullRom;
  bool _closed = false;
  std::vector<Segment> _segments;
  std::vector<Sample> _samples;
  std::vector<Vec4> _bounds;      // per segment, a sphere (centre, radius) that holds it;
                                  // radius < 0 for a segment without length
  std::vector<Vec4> _groupBounds; // the same for each run of kGroupSize segments
  // A block of a segment's table intervals: the chord from its first sample to its last and
  // how far the curve may stray from it (< 0 for a segment without length).
  struct Block {
    Vec3 Chord{0.0f};
    float InvChordLength2 = 0.0f;
    float Slack = -1.0f;
  };
  std::vector<Block> _blocks;     // per segment, _blocksPerSegment of them
  int _blockShift = 0;            // log2 of table intervals a block
  int _blockSize = 1;
  int _blocksPerSegment = 1;
  std::vector<float> _intervalStarts;  // arc length where each table interval starts
  std::vector<int> _buckets;      // equal distance steps -> the table interval holding each
  float _bucketScale = 0.0f;      // buckets per unit of length
  int _lastInterval = 0;          // the last table interval that has length
  int _sampleShift = 0;           // log2 of _samplesPerSegment
  int _samplesPerSegment = 1;
  float _length = 0.0f;
};

}  // namespace tb
