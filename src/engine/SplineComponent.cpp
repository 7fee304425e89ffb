#include "engine/SplineComponent.h"

#include "engine/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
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

SplineSample SplineComponent::Project(Vec3 point, float from, float to) const {
  const Vec3 local = GetTransform().InverseTransformPoint(point);
  return ToWorld(LocalSpline().Project(local, from, to));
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
