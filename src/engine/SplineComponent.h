#pragma once
// A spline placed in the scene: control points in the object's own space, evaluated and
// projected in world space. Tracks, rails and the riders' paths are SplineComponents; level
// authors place pieces on them by percent and angle.

#include "engine/Component.h"
#include "engine/Spline.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <vector>

namespace tb {

class SplineComponent : public Component {
 public:
  TB_COMPONENT(SplineComponent)

  /// A control point as content writes it (local space of the object).
  struct ControlPoint {
    Vec3 Position{0.0f};
    Vec3 Up{0.0f, 1.0f, 0.0f};
    float Roll = 0.0f;
    void VisitFields(FieldVisitor& v) {
      v.Field("Position", Position);
      v.Field("Up", Up);
      v.Field("Roll", Roll);
    }
  };

  std::vector<ControlPoint> Points;
  SplineType Type = SplineType::CatmullRom;
  bool Closed = false;

  void VisitFields(FieldVisitor& v) override;

  /// Replaces the control points (local space).
  void SetPoints(std::vector<ControlPoint> points);
  /// The curve in the object's own space (rebuilt when the points changed).
  const Spline& LocalSpline() const;
  /// Increases whenever the points may have changed (SetPoints, content read into the
  /// fields): what is built from the curve is rebuilt only when it moved on.
  uint64_t ChangeVersion() const { return _changeVersion; }

  /// World position and frame at `percent`.
  SplineSample Evaluate(float percent) const;
  Vec3 EvaluatePosition(float percent) const;
  /// Nearest point to the world point `point` among percents [from, to].
  SplineSample Project(Vec3 point, float from = 0.0f, float to = 1.0f) const;
  /// Whether the curve among percents [from, to] may come within `distance` world units of
  /// the world point `point`; false only when it cannot (see Spline::MayComeWithin).
  bool MayComeWithin(Vec3 point, float from, float to, float distance) const;
  /// Whether the curve among percents [from, to] stays farther than `distance` world units
  /// from the world box `centre` ± `half` (its three half sides); false where that is not
  /// shown cheaply (see Spline::StaysFartherThan).
  bool StaysFartherThan(Vec3 centre, const std::array<Vec3, 3>& half, float from, float to, float distance) const;
  /// Whether the curve among percents [from, to] stays farther than `distance` world units
  /// from the world point `point`; false where that is not shown cheaply (see
  /// Spline::StaysFartherThan).
  bool StaysFartherThan(Vec3 point, float from, float to, float distance) const;
  /// A range of percents made ready for ProjectOntoStart, ProjectOntoEnd and StaysFartherThan
  /// over many points; it holds while the points and the object's pose stay as they were
  /// (ChangeVersion, the transform's ChangeVersion).
  struct Range {
    Spline::Range Local;
    SplineSample Start;  ///< in world space
    SplineSample End;    ///< in world space
    Mat4 ToLocal{1.0f};  ///< world to the object's own space
    float LengthScale = 1.0f;  ///< local units a world unit may take at most
  };
  Range MakeRange(float from, float to) const;
  /// Project(point, from, to) of the range for a world point behind its start, where that is
  /// shown cheaply; false otherwise (see Spline::ProjectOntoStart).
  bool ProjectOntoStart(const Range& range, Vec3 point, SplineSample& out) const;
  /// The same for a world point beyond its end (see Spline::ProjectOntoEnd).
  bool ProjectOntoEnd(const Range& range, Vec3 point, SplineSample& out) const;
  /// StaysFartherThan(point, from, to, distance) of the range, for many points over one range.
  bool StaysFartherThan(const Range& range, Vec3 point, float distance) const;
  /// Length in world units (the object's uniform scale applied).
  float Length() const;
  /// Percent reached after moving `distance` world units from `fromPercent`.
  float Travel(float fromPercent, float distance) const;
  /// World pose of a piece placed at `percent`, turned `angle` degrees around the spline
  /// (0: below the centre line, on the tube's floor, turning like a rider's rotator) and
  /// `offset` units away from the centre line. The pose's up points back at the centre line.
  struct Placement {
    Vec3 Position{0.0f};
    Quat Rotation = IdentityQuat();
  };
  Placement PlaceAt(float percent, float angle, float offset) const;

 private:
  SplineSample ToWorld(const SplineSample& local) const;
  float Scale() const;
  mutable Spline _spline;
  mutable bool _dirty = true;
  uint64_t _changeVersion = 1;
};

/// The percent of a point's nearest place on a spline component, kept for the next question
/// about the same point while the spline and its pose stay as they were: every AI rider and AI
/// cube asks where the one player is along the track, every frame.
class KeptProjection {
 public:
  /// `spline.Project(point).Percent`, worked out again only when something it depends on moved.
  float PercentOf(const SplineComponent& spline, Vec3 point);

 private:
  const SplineComponent* _spline = nullptr;
  uint64_t _splineVersion = 0, _poseVersion = 0;
  Vec3 _point{0.0f};
  float _percent = 0.0f;
};

/// Content's "onSpline" placement: puts `target` at {"percent", "angle", "offset"} of the
/// SplineComponent on `splineObject`; false with `error` set when that object has none.
bool PlaceOnSpline(GameObject& target, GameObject& splineObject, const nlohmann::json& placement, std::string& error);

}  // namespace tb
