/*
 * Drives the player's cube in three beats. OnUpdate reads the drag into an angle, OnPhysicsStep
 * moves the follower along the spline and hangs the cube below it, and OnLateUpdate brings the
 * camera after them. Steering and riding wait until the game is playing; the camera doesn't. The
 * spline comes with the LevelLoaded message, and without a spline or a follower the riding step
 * does nothing. Grow stands apart from the movement and changes only the number, the model's scale
 * and the label.
 */
#include "game/cube/CubeController.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"

#include <cmath>
#include <string>

namespace tb {

Handle<CubeController> CubeController::_instance;

void CubeController::VisitFields(FieldVisitor& v) {
  v.Field("TubeLayer", TubeLayer);
  v.Field("TubeSpline", TubeSpline);
  v.Field("TubeFollower", TubeFollower);
  v.Field("SplineCamera", SplineCamera);
  v.Field("PlayerModel", PlayerModel);
  v.Field("NumberText", NumberText);
  v.Field("StartSize", StartSize);
  v.Field("RotationLimits", RotationLimits);
  v.Field("ForwardSpeed", ForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("BaseOffset", BaseOffset);
}

CubeController* CubeController::Of(const Collider& collider) {
  // An attached body settles the answer: if its object has no CubeController the result is null,
  // and the collider's own object isn't tried.
  if (const Rigidbody* body = collider.AttachedRigidbody()) return body->GetGameObject().GetComponent<CubeController>();
  return collider.GetGameObject().GetComponent<CubeController>();
}

float CubeController::PercentOn(const SplineComponent& spline) const { return _keptPercent.PercentOf(spline, GetTransform().Position()); }

float CubeController::CalculateSizeFromNumber(int number) {
  // The exponent in single precision, the factor in double: the sizes the levels were tuned on.
  const float grown = std::exp(static_cast<float>(number) * 0.000954568f);
  // Number 0 still gives a visible cube, scaled 0.921182. Equal gains multiply the size: each 100
  // more makes the model about 1.1 times as big.
  return static_cast<float>(static_cast<double>(grown) * 0.921182);
}

// === Life ====================================================================================

void CubeController::OnCreate() {
  _number = StartSize;
  if (PlayerModel) PlayerModel->SetLocalScale(Vec3(CalculateSizeFromNumber(StartSize)));

  // A destroyed cube reads as empty, so the cube of a reloaded scene takes over. A second one
  // goes at the end of the frame but sets itself up like the first until then.
  if (!_instance || _instance->IsDestroying()) {
    _instance = Handle<CubeController>(this);
  } else {
    GetWorld().Destroy(GetGameObject());
  }

  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &CubeController::OnLevelLoaded);
  _gm = GameManager::Instance();
  _cam = Camera::Main();
  if (_cam) _camTilt = _cam->GetTransform().LocalEulerAngles().x;
  if (TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);
  _offset = BaseOffset;
  SetNumber(_number, _number, false);
}

void CubeController::OnDestroyed() {
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &CubeController::OnLevelLoaded);
}

void CubeController::OnLevelLoaded(GameEvents::LevelLoaded e) {
  if (!e.LevelComponent) return;
  TubeSpline = e.LevelComponent->Spline;
  SplineSample s;
  // Seats the follower on the new spline before play starts, at the point nearest to where it
  // stood. The cube is placed from the follower, so it has to come second, and its body is then
  // sent to the same position.
  if (ProjectFollower(s)) {
    TubeFollower->SetPosition(s.Position);
    TubeFollower->SetForward(s.Forward);
    PlaceBelowFollower();
    if (auto* body = GetGameObject().GetComponent<Rigidbody>()) body->MovePosition(GetTransform().Position());
  }
  Log::Info("Level loaded");
}

// === Steering and riding =====================================================================

bool CubeController::ProjectFollower(SplineSample& sample) const {
  if (!TubeSpline || !TubeFollower) return false;
  sample = TubeSpline->Project(TubeFollower->Position(), 0.0f, 1.0f);
  return true;
}

void CubeController::PlaceBelowFollower() {
  const Vec3 up = _rotator ? _rotator->Up() : TubeFollower->Up();
  GetTransform().SetPosition(TubeFollower->Position() - up * _offset);
}

void CubeController::OnUpdate() {
  if (GameUtils::IsPlaying(_gm)) InputReader();
}

void CubeController::InputReader() {
  GameUtils::ReadTurningDrag(GameUtils::PointerViewportX(_cam.Get()), _rotator.Get(), RotationLimits, SideSpeed, _splineRotation, _lastX,
                             _startX);
}

void CubeController::OnPhysicsStep() {
  if (!GameUtils::IsPlaying(_gm)) return;
  ForwardMovement();
  LeftRightMovement();
}

void CubeController::ForwardMovement() {
  SplineSample s;
  if (!ProjectFollower(s)) return;
  Transform& follower = *TubeFollower;
  follower.SetPosition(s.Position);
  follower.SetForward(s.Forward);
  // The push follows the straight tangent and so leaves a curved spline slightly; the projection
  // at the start of the next step brings the follower back. At speed 10 a step of 0.02 s moves it
  // 0.2 units.
  follower.SetPosition(follower.Position() + s.Forward * ForwardSpeed * Time::DeltaTime());

  PlaceBelowFollower();
  GetTransform().SetUp(_rotator ? _rotator->Up() : follower.Up());
  if (PlayerModel) {
    // Only the yaw is taken from the spline; the model keeps its own x and z angles.
    const Vec3 e = PlayerModel->LocalEulerAngles();
    PlayerModel->SetLocalEulerAngles(Vec3(e.x, Yaw(s.Rotation), e.z));
  }
}

void CubeController::LeftRightMovement() {
  // Placed from the next step on: this step already held the cube below the old angle.
  if (_rotator) _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, _splineRotation));
}

void CubeController::OnLateUpdate() {
  if (!SplineCamera || !TubeFollower) return;
  GameUtils::FollowWithCamera(SplineCamera->GetTransform(), *TubeFollower, _camTilt);
}

// === Number and size =========================================================================

void CubeController::Grow(int amount) {
  if (amount > 0) MessageBusStatic::Bus().Send(GameEvents::Absorbed{});
  const float size = CalculateSizeFromNumber(_number + amount);
  if (PlayerModel) TweenScale(*PlayerModel, Vec3(size), 0.2f);
  // Has to come before the addition below, because the count starts from the old _number.
  SetNumber(_number, _number + amount, true);
  _number += amount;
}

void CubeController::SetNumber(int old, int newNumber, bool tween) {
  if (!NumberText) return;
  if (tween) {
    // Each count runs on its own; the later one ends last and leaves its number shown.
    Handle<TextLabel> label = NumberText;
    TweenInt(*this, old, newNumber, 0.2f, [label](int value) {
      // The label may be destroyed while the count still runs, so the handle is checked at each
      // value.
      if (label) label->SetText(std::to_string(value));
    });
  } else {
    NumberText->SetText(std::to_string(newNumber));
  }
}

}  // namespace tb
