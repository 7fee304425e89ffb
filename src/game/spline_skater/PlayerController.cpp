/*
 * Each frame runs one of two movements, chosen by _inAir, which the contact handler flips. On the
 * spline, SplineCenter is projected back and stepped ahead, takes its roll from the angle the drag
 * has built up, and the rider is placed below it last. In the air the rider's own transform moves,
 * and SplineCenter stays behind until a landing brings it along. Both movements share _startX, the
 * pointer position from which the next bit of drag is measured.
 */
#include "game/spline_skater/PlayerController.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "game/core/GameUtils.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/core/Tag.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"

#include <fmt/format.h>

namespace tb {

void PlayerController::VisitFields(FieldVisitor& v) {
  v.Field("TubeLayer", TubeLayer);
  v.Field("SplineCamera", SplineCamera);
  v.Field("AirCamera", AirCamera);
  v.Field("PlayerModel", PlayerModel);
  v.Field("Spline", Spline);
  v.Field("SplineCenter", SplineCenter);
  v.Field("Offset", Offset);
  v.Field("EnableAirJump", EnableAirJump);
  v.Field("ForwardSpeed", ForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("AirTurnSpeed", AirTurnSpeed);
  v.Field("AirForwardSpeed", AirForwardSpeed);
  v.Field("AirDownSpeed", AirDownSpeed);
  v.Field("RotationLimits", RotationLimits);
}

void PlayerController::OnCreate() {
  _cam = Camera::Main();
  _rb = GetGameObject().GetComponent<Rigidbody>();
  if (AirCamera) AirCamera->GetGameObject().SetActive(false);
}

// The step follows the tangent, so on a bend it leaves the curve a little; the projection at the
// next call corrects that before it adds up. The rotation set here lacks the drag angle, so
// SplineMovement must write the roll afterwards.
void PlayerController::SnapCenter(float distance) {
  const SplineSample s = Spline->Project(SplineCenter->Position(), 0.0f, 1.0f);
  SplineCenter->SetPosition(s.Position + s.Forward * distance);
  SplineCenter->SetRotation(LookRotation(s.Forward, s.Up));
}

void PlayerController::PlaceBelowCenter() {
  GetTransform().SetPosition(SplineCenter->Position() - SplineCenter->Up() * Offset);
}

void PlayerController::OnFirstFrame() {
  if (!Spline || !SplineCenter) return;
  const SplineSample s = Spline->Project(SplineCenter->Position(), 0.0f, 1.0f);
  SplineCenter->SetPosition(s.Position + s.Forward * ForwardSpeed * Time::DeltaTime());
  _currentRot = SplineCenter->LocalEulerAngles().z;
  PlaceBelowCenter();
}

// Nothing here asks for the game state: he rides before the start tap and after the end.
void PlayerController::OnUpdate() {
  if (_inAir) {
    AirMovement();
  } else {
    SplineMovement();
  }
}

void PlayerController::SplineMovement() {
  if (!Spline || !SplineCenter) return;
  SnapCenter(ForwardSpeed * Time::DeltaTime());

  const float x = GameUtils::PointerViewportX(_cam.Get());
  if (Input::GetMouseButtonDown(0)) {
    // The press only sets the reference point, so the gap between two touches never turns him.
    _startX = x;
  } else if (Input::GetMouseButton(0)) {
    // The turn follows the finger's travel at the reference frame time, so the same drag
    // turns him as far at any frame rate.
    const float candidate = _currentRot + (x - _startX) * SideSpeed * DragFrameTime;
    const float folded = GameUtils::FoldAngle(candidate);
    // A move past a limit is dropped for this frame; the next one measures from here.
    if (folded > RotationLimits.x && folded < RotationLimits.y) _currentRot = candidate;
    // With a SideSpeed of 100, half a screen of drag within the limits adds up to 0.5 * 100 / 60,
    // about 0.83 degrees.
    _startX = x;
  }
  Log::Info("{}", _currentRot);

  Vec3 cameraEuler(0.0f);
  if (SplineCamera) cameraEuler = SplineCamera->GetTransform().LocalEulerAngles();
  SplineCenter->SetLocalEulerAngles(Vec3(cameraEuler.x, cameraEuler.y, _currentRot));
  // Must follow the roll above, because he hangs along the centre's up axis.
  PlaceBelowCenter();
  if (PlayerModel) PlayerModel->SetRotation(LookRotation(SplineCenter->Forward(), SplineCenter->Up()));
}

void PlayerController::AirMovement() {
  Transform& self = GetTransform();
  const float x = GameUtils::PointerViewportX(_cam.Get());
  if (Input::GetMouseButtonDown(0)) {
    _startX = x;
  } else if (Input::GetMouseButton(0)) {
    const Vec3 e = self.LocalEulerAngles();
    self.SetLocalEulerAngles(Vec3(e.x, e.y + (x - _startX) * AirTurnSpeed * DragFrameTime, e.z));
    _startX = x;
  }
  const float dt = Time::DeltaTime();
  // Both steps use his own axes, so the yaw above steers the glide; at equal speeds he sinks 45
  // degrees below his forward direction.
  self.SetPosition(self.Position() + self.Forward() * AirForwardSpeed * dt);
  self.SetPosition(self.Position() - self.Up() * AirDownSpeed * dt);
}

void PlayerController::OnContactEnter(const Collision& collision) {
  GameObject* other = collision.OtherObject;
  if (!other) return;
  if (other->CompareTag(R::Tag::Tube) && _inAir) {
    _inAir = false;
    if (SplineCenter && Spline) {
      // SplineCenter still lies where he took off, so it is moved to him first; the projection
      // then starts from the landing place.
      SplineCenter->SetPosition(GetTransform().Position());
      SplineCenter->SetPosition(Spline->Project(SplineCenter->Position(), 0.0f, 1.0f).Position);
    }
    if (AirCamera) AirCamera->GetGameObject().SetActive(false);
    if (SplineCamera) SplineCamera->GetGameObject().SetActive(true);
  }
  if (other->CompareTag(R::Tag::JumpTrigger) && !_inAir) {
    Log::Info("Jump trigger: {}", other->Name());
    _inAir = true;  // he leaves the spline as he is: no hop, no camera switch
  }
}

void PlayerController::OnTriggerEnter(Collider& other) {
  if (!other.GetGameObject().CompareTag(R::Tag::LimitTrigger)) return;
  Rigidbody* body = other.AttachedRigidbody();
  LimitsTriggerComponent* limits = body ? body->GetGameObject().GetComponent<LimitsTriggerComponent>() : nullptr;
  // Each trigger applies its limits once, even if he touches it again.
  if (!limits || limits->Triggered()) return;
  limits->SetTriggered(true);
  RotationLimits = limits->Limits;
  // From an angle outside the new limits the drag test would refuse small moves, so it goes back
  // to zero: under limits of -45 to 45, 60 becomes 0 while 30 stays.
  const float folded = GameUtils::FoldAngle(_currentRot);
  if (folded < RotationLimits.x || folded > RotationLimits.y) {
    if (SplineCenter) {
      const Vec3 e = SplineCenter->LocalEulerAngles();
      SplineCenter->SetLocalEulerAngles(Vec3(e.x, e.y, 0.0f));
    }
    _currentRot = 0.0f;
  }
}

}  // namespace tb
