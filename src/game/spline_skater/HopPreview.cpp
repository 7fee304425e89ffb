#include "game/spline_skater/HopPreview.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "game/core/GameUtils.h"
#include "game/core/Tag.h"
#include "game/spline_skater/PlayerController2.h"
#include "game/voxel/TrajectoryPathDrawer.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// The line never gets longer than this many simulation steps.
constexpr int kMaxSteps = 240;
}  // namespace

void HopPreview::VisitFields(FieldVisitor& v) {
  v.Field("Skater", Skater);
  v.Field("Path", Path);
  v.Field("LandingMarker", LandingMarker);
  v.Field("ShowWithinDegrees", ShowWithinDegrees);
  v.Field("ShowWithinShare", ShowWithinShare);
  v.Field("MaxGlideSeconds", MaxGlideSeconds);
  v.Field("FadeTime", FadeTime);
}

bool HopPreview::LandsOn(bool right, Vec3* at) const {
  if (at) *at = _landing[right ? 1 : 0];
  return _lands[right ? 1 : 0];
}

bool HopPreview::FindLanding(Vec3 start, Vec3 velocity, float seconds, const GameObject* self, Vec3& at, float& time) {
  const float speed = glm::length(velocity);
  if (speed < 1e-4f) return false;
  const Vec3 dir = velocity / speed;
  const auto tagged = [](const RaycastHit& hit, const char* tag) {
    return hit.Object->CompareTag(tag) || (hit.Rigidbody && hit.Rigidbody->GetGameObject().CompareTag(tag));
  };
  for (const RaycastHit& hit : Physics::RaycastAll(start, dir, speed * seconds, LayerMask::All(), QueryTriggerInteraction::Collide)) {
    if (!hit.Object || !hit.Collider) continue;
    if (self && hit.Rigidbody && &hit.Rigidbody->GetGameObject() == self) continue;
    // A fail volume on the way ends the glide before any landing.
    if (tagged(hit, R::Tag::Fail)) return false;
    if (hit.Collider->IsTrigger()) continue;  // gates and limit volumes are flown through
    // The first solid thing on the way decides: a Tube surface is a landing, anything else
    // (a rail, a wall) is not.
    if (!tagged(hit, R::Tag::Tube)) return false;
    at = hit.Point;
    time = hit.Distance / speed;
    return true;
  }
  return false;
}

bool HopPreview::Cast(int only, Vec3 (&start)[2], Vec3& forward, float (&time)[2]) {
  const PlayerController2* skater = Skater.Get();
  if (!skater || !skater->HopEnds(start, forward)) return false;
  const GameObject* self = &skater->GetGameObject();
  const Vec3 velocity = forward * skater->AirForwardSpeed + Axis::Up * -skater->AirDownSpeed;
  for (int s = 0; s < 2; ++s) {
    if (only >= 0 && s != only) continue;
    _lands[s] = FindLanding(start[s], velocity, MaxGlideSeconds, self, _landing[s], time[s]);
  }
  return true;
}

void HopPreview::WorkOutBoth() {
  _lands[0] = _lands[1] = false;
  _bothWorkedOut = true;
  float time[2] = {0.0f, 0.0f};
  Vec3 start[2], forward(0.0f);
  Cast(-1, start, forward, time);
}

void HopPreview::Hide() {
  if (_showing && Path) {
    Path->Activate(false);
    Path->OnDisable();
  }
  if (LandingMarker) LandingMarker->GetGameObject().SetActive(false);
  _showing = false;
  _faded = -1;
}

void HopPreview::OnLateUpdate() {
  PlayerController2* skater = Skater.Get();
  if (!skater) {
    Hide();
    return;
  }

  // Shown on the track only, and only near the edge of what the track allows.
  bool near = false, right = false;
  if (!skater->InAir() && !skater->OnRails()) {
    if (skater->LeftRightMovement) {
      const float half = skater->LeftRightSplineWidth * PlayerController2::EdgeShare;
      const float shift = skater->SplineLeftRight();
      near = std::abs(shift) > half * (1.0f - ShowWithinShare);
      right = shift > 0.0f;
    } else if (const Transform* rotator = skater->Rotator()) {
      const float angle = GameUtils::FoldAngle(rotator->LocalEulerAngles().z);
      if (angle > skater->RotationLimits.y - ShowWithinDegrees) {
        near = true;
        right = true;
      } else if (angle < skater->RotationLimits.x + ShowWithinDegrees) {
        near = true;
      }
    }
  }
  const int side = right ? 1 : 0;

  // A side is cast only where it is drawn or read: the glide starts where the skater is, so a
  // cast holds for this frame only, and each is four seconds of glide through the level.
  const bool both = !_reader || _reader();
  const bool drawn = near && Path;
  float time[2] = {0.0f, 0.0f};
  Vec3 start[2], forward(0.0f);
  _lands[0] = _lands[1] = false;
  _bothWorkedOut = both;
  const bool known = (both || drawn) && Cast(both ? -1 : side, start, forward, time);
  const Vec3 down = Axis::Up * -skater->AirDownSpeed;

  if (!drawn || !known) {
    Hide();
    return;
  }

  if (!_showing || _showRight != right) Path->Activate(true);
  _showing = true;
  _showRight = right;
  // The line runs to the landing spot, or a full glide into nothing.
  const float seconds = _lands[side] ? time[side] : MaxGlideSeconds;
  Path->DoNotUseGravity = true;  // the glide is a straight line
  Path->Resolution = std::clamp(static_cast<int>(std::ceil(seconds / Time::FixedDeltaTime())) + 1, 2, kMaxSteps);
  Path->DrawPath(start[side], forward * skater->AirForwardSpeed + down);
  const int faded = _lands[side] ? 0 : 1;
  if (faded != _faded) {
    Path->FadeColor(faded == 1, _faded < 0 ? 0.0f : FadeTime);
    _faded = faded;
  }
  if (LandingMarker) {
    LandingMarker->GetGameObject().SetActive(_lands[side]);
    if (_lands[side]) LandingMarker->SetPosition(_landing[side] + Axis::Up * 0.05f);
  }
}

}  // namespace tb
