/*
 * Drives the demo from a few running numbers: distance along the track, angle round it, boost
 * charge and boost time left. OnUpdate reads the finger, advances the distance, places its own
 * object and the rotator, then lays the path line and times the confetti through OnWall. Boost is
 * reached by name through Call and needs a full bar.
 */
#include "app/DemoRide.h"

#include "engine/Camera.h"
#include "engine/Clock.h"
#include "engine/World.h"
#include "render/ui/SafeArea.h"

#include <algorithm>

namespace tb {

// Lift shortens the radius, so it points towards the tube's axis: 5.95 with a lift of 0.04 gives
// 5.91.
Vec3 DemoRide::OnWall(float distance, float angle, float lift) const {
  const float length = std::max(Track->Length(), 1e-3f);
  return Track->PlaceAt(std::clamp(distance / length, 0.0f, 1.0f), angle, RiderRadius - lift).Position;
}

void DemoRide::OnFirstFrame() {
  if (Path) Path->SetPositionCount(24);
  if (SafeArea) tb::SafeArea::Fit(*SafeArea);
}

void DemoRide::OnUpdate() {
  if (!Track || Track->Length() <= 0.0f) return;
  World& world = GetWorld();
  if (Input::GetKeyDown(Key::Escape)) world.Quit();
  const float dt = Time::DeltaTime();
  _time += dt;

  // The finger turns the rider round the tube's axis, as far as the walls allow.
  const float width = static_cast<float>(std::max(1, Screen::Width()));
  const float x = Input::MousePosition().x / width;
  // A new press only sets the reference, so the rider doesn't jump to the finger.
  if (Input::GetMouseButtonDown()) _lastX = x;
  if (Input::GetMouseButton()) {
    _angle = std::clamp(_angle + (x - _lastX) * SideSpeed, -MaxAngle, MaxAngle);
    _lastX = x;
  }

  // Ride on, and start over well before the end so the view always looks down the tube.
  _boost = std::min(1.0f, _boost + dt / std::max(BoostFillTime, 1e-3f));
  if (BoostBar) BoostBar->SetFillAmount(_boost);
  _boosting = std::max(0.0f, _boosting - dt);
  _distance += Speed * (_boosting > 0.0f ? BoostSpeed : 1.0f) * dt;
  // The path reaches 1.5 + 23 * 0.75 = 18.75 units ahead, so wrapping 45 early keeps it on the
  // track.
  if (_distance > Track->Length() - 45.0f) _distance = 4.0f;
  const SplineSample s = Track->Evaluate(_distance / Track->Length());
  GetTransform().SetPositionAndRotation(s.Position, s.Rotation);
  if (Rotator) Rotator->SetLocalRotation(Euler(0, 0, _angle));

  if (Path) {
    for (int i = 0; i < Path->PositionCount(); ++i) Path->SetPosition(i, OnWall(_distance + 1.5f + static_cast<float>(i) * 0.75f, _angle, 0.04f));
    Material& m = Path->GetMaterialInstance();
    m.TextureOffset.x += ScrollSpeed * dt;
  }
  if (Confetti && _time >= _nextBurst) {
    _nextBurst += BurstEvery;
    Burst(12.0f);
  }
}

void DemoRide::Burst(float ahead) {
  Confetti->GetTransform().SetPosition(OnWall(_distance + ahead, _angle * 0.5f, 1.2f));
  Confetti->Stop(true);
  Confetti->Play();
}

void DemoRide::Boost() {
  if (_boost < 1.0f) return;
  _boost = 0.0f;
  // The bar refills during the boost: after 1.5 seconds of a 2 second fill it is at 0.75.
  _boosting = 1.5f;
  if (Confetti) Burst(6.0f);
}

bool DemoRide::Call(std::string_view method) {
  if (method == "Boost") {
    Boost();
    return true;
  }
  return false;
}

void DemoRide::VisitFields(FieldVisitor& v) {
  v.Field("Speed", Speed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("MaxAngle", MaxAngle);
  v.Field("RiderRadius", RiderRadius);
  v.Field("BurstEvery", BurstEvery);
  v.Field("ScrollSpeed", ScrollSpeed);
  v.Field("Track", Track);
  v.Field("Rotator", Rotator);
  v.Field("Path", Path);
  v.Field("Confetti", Confetti);
  v.Field("SafeArea", SafeArea);
  v.Field("BoostBar", BoostBar);
  v.Field("BoostFillTime", BoostFillTime);
  v.Field("BoostSpeed", BoostSpeed);
}

}  // namespace tb
