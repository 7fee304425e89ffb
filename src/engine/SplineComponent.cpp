#include "engine/SplineComponent.h"

#include "engine/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace tb {

void SplineComponent::VisitFields(FieldVisitor& v) {
  v.Field("Points", Points);
  v.Enum("Type", Type, {"CatmullRom", "Linear"});
  v.Field("Closed", Closed);
  // Content may have changed the points: rebuild on next use.
  _dirty = true;
  ++_changeVersion;
}

void SplineComponent::SetPoints(std::vector<ControlPoint> points) {
  Points = std::move(points);
  _dirty = true;
  ++_changeVersion;
}

const Spline& SplineComponent::LocalSpline() const {
  if (_dirty) {
    std::vector<SplinePoint> pts;
    pts.reserve(Points.size());
    for (const ControlPoint& p : Points) pts.push_back({p.Position, p.Up, p.Roll});
    _spline.SetPoints(std::move(pts), Type, Closed);
    _dirty = false;
  }
  return _spline;
}

float SplineComponent::Scale() const { return GetTransform().LossyScale().x; }

SplineSample SplineComponent::ToWorld(const SplineSample& s) const {
  const Transform& t = GetTransform();
  const Quat r = t.Rotation();
  SplineSample w = s;
  w.Position = t.TransformPoint(s.Position);
  w.Rotation = glm::normalize(r * s.Rotation);
  w.Forward = r * s.Forward;
  w.Right = r * s.Right;
  w.Up = r * s.Up;
  return w;
}

SplineSample SplineComponent::Evaluate(float percent) const { return ToWorld(LocalSpline().Evaluate(percent)); }

Vec3 SplineComponent::EvaluatePosition(float percent) const {
  return GetTransform().TransformPoint(LocalSpline().EvaluatePosition(percent));
}

namespace {
// A world distance d is at most d times the norm of the inverse's linear part A in local
// units; that norm squared is the largest eigenvalue of A'A, which no row sum of |A'A| falls
// short of (exact for a turn with an even scale, the tracks' case).
float LocalLengthScale(const glm::mat3& a) {
  const glm::mat3 ata = glm::transpose(a) * a;
  float rowSum = 0.0f;
  for (int i = 0; i < 3; ++i) rowSum = std::max(rowSum, std::abs(ata[0][i]) + std::abs(ata[1][i]) + std::abs(ata[2][i]));
  return std::sqrt(rowSum);
}
}  // namespace

SplineSample SplineComponent::Project(Vec3 point, float from, float to) const {
  const Vec3 local = GetTransform().InverseTransformPoint(point);
  return ToWorld(LocalSpline().Project(local, from, to));
}

bool SplineComponent::MayComeWithin(Vec3 point, float from, float to, float distance) const {
  const Mat4& toLocal = GetTransform().WorldToLocalMatrix();
  const float norm = LocalLengthScale(glm::mat3(toLocal));
  if (!std::isfinite(norm)) return true;
  // A little slack for the rounding of the distance and of the point taken into local space.
  const float local = distance * norm * 1.0001f + 1e-4f;
  return LocalSpline().MayComeWithin(Vec3(toLocal * Vec4(point, 1.0f)), from, to, local);
}

bool SplineComponent::StaysFartherThan(Vec3 centre, const std::array<Vec3, 3>& half, float from, float to, float distance) const {
  const Mat4& toLocal = GetTransform().WorldToLocalMatrix();
  const glm::mat3 a(toLocal);
  const float norm = LocalLengthScale(a);
  if (!std::isfinite(norm)) return false;
  const std::array<Vec3, 3> localHalf{a * half[0], a * half[1], a * half[2]};
  return LocalSpline().StaysFartherThan(Vec3(toLocal * Vec4(centre, 1.0f)), localHalf, from, to, distance * norm * 1.0001f + 1e-4f);
}

bool SplineComponent::StaysFartherThan(Vec3 point, float from, float to, float distance) const {
  const Mat4& toLocal = GetTransform().WorldToLocalMatrix();
  const float norm = LocalLengthScale(glm::mat3(toLocal));
  if (!std::isfinite(norm)) return false;
  return LocalSpline().StaysFartherThan(Vec3(toLocal * Vec4(point, 1.0f)), from, to, distance * norm * 1.0001f + 1e-4f);
}

SplineComponent::Range SplineComponent::MakeRange(float from, float to) const {
  Range r;
  r.Local = LocalSpline().MakeRange(from, to);
  r.Start = ToWorld(r.Local.Start);
  r.End = ToWorld(r.Local.End);
  r.ToLocal = GetTransform().WorldToLocalMatrix();
  r.LengthScale = LocalLengthScale(glm::mat3(r.ToLocal));
  return r;
}

bool SplineComponent::ProjectOntoEnd(const Range& range, Vec3 point, SplineSample& out) const {
  SplineSample local;
  if (!LocalSpline().ProjectOntoEnd(range.Local, GetTransform().InverseTransformPoint(point), local)) return false;
  out = range.End;
  return true;
}

bool SplineComponent::StaysFartherThan(const Range& range, Vec3 point, float distance) const {
  if (!std::isfinite(range.LengthScale)) return false;
  return LocalSpline().StaysFartherThan(range.Local, Vec3(range.ToLocal * Vec4(point, 1.0f)), distance * range.LengthScale * 1.0001f + 1e-4f);
}

bool SplineComponent::ProjectOntoStart(const Range& range, Vec3 point, SplineSample& out) const {
  // The same point in local space as Project takes, and the same sample brought to world space.
  SplineSample local;
  if (!LocalSpline().ProjectOntoStart(range.Local, GetTransform().InverseTransformPoint(point), local)) return false;
  out = range.Start;
  return true;
}

float SplineComponent::Length() const { return LocalSpline().Length() * Scale(); }

float SplineComponent::Travel(float fromPercent, float distance) const {
  const float s = Scale();
  return LocalSpline().Travel(fromPercent, s != 0.0f ? distance / s : 0.0f);
}

SplineComponent::Placement SplineComponent::PlaceAt(float percent, float angle, float offset) const {
  const SplineSample s = Evaluate(percent);
  // A rider's rotator turns about the spline's forward by its local z; the rider hangs
  // opposite to the rotator's up. The same turn places a piece on the wall.
  const Quat turned = glm::normalize(s.Rotation * AngleAxis(angle, Axis::Forward));
  const Vec3 up = turned * Axis::Up;
  return {s.Position - up * offset, turned};
}

float KeptProjection::PercentOf(const SplineComponent& spline, Vec3 point) {
  // The point bit for bit: a move of the last bit must ask again.
  if (_spline != &spline || _splineVersion != spline.ChangeVersion() || _poseVersion != spline.GetTransform().ChangeVersion() ||
      std::memcmp(&_point, &point, sizeof point) != 0) {
    _spline = &spline;
    _splineVersion = spline.ChangeVersion();
    _poseVersion = spline.GetTransform().ChangeVersion();
    _point = point;
    _percent = spline.Project(point).Percent;
  }
  return _percent;
}

bool PlaceOnSpline(GameObject& target, GameObject& splineObject, const nlohmann::json& placement, std::string& error) {
  const SplineComponent* spline = splineObject.GetComponent<SplineComponent>();
  if (!spline) {
    error = fmt::format("expected {0} to carry a SplineComponent", splineObject.Name());
    return false;
  }
  // The content loader has checked the numbers; anything else falls back to the centre.
  auto number = [&](const char* key) {
    auto it = placement.find(key);
    return it != placement.end() && it->is_number() ? it->get<float>() : 0.0f;
  };
  const float percent = std::clamp(number("percent"), 0.0f, 1.0f);
  const float angle = number("angle"), offset = number("offset");
  const SplineComponent::Placement at = spline->PlaceAt(percent, angle, offset);
  target.GetTransform().SetPositionAndRotation(at.Position, at.Rotation);
  return true;
}

}  // namespace tb
