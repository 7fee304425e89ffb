#include "game/cube/AICubeController.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/cube/CubeController.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"
#include "render/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tb {

namespace {

// Within this of its target angle the cube picks a new one.
constexpr float kRetargetWithin = 0.1f;
// Behind by more than this share of the spline, the cube rides faster than the player.
constexpr float kFarBehind = -0.01f;
constexpr float kCatchUpFactor = 1.1f;
// Units per second the speed burst loses each second.
constexpr float kBurstFade = 2.0f;

}  // namespace

void AICubeController::VisitFields(FieldVisitor& v) {
  v.Field("TubeLayer", TubeLayer);
  v.Field("TubeSpline", TubeSpline);
  v.Field("TubeFollower", TubeFollower);
  v.Field("RandomColor", RandomColor);
  v.Field("ColorGradient", ColorGradient);
  v.Field("PlayerModel", PlayerModel);
  v.Field("NumberText", NumberText);
  v.Field("RotationLimits", RotationLimits);
  v.Field("DefaultForwardSpeed", DefaultForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("BaseOffset", BaseOffset);
  v.Field("StartSizeRange", StartSizeRange);
}

// === Life ====================================================================================

void AICubeController::OnCreate() {
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &AICubeController::OnLevelLoaded);
  _gm = GameManager::Instance();
  _cam = Camera::Main();
  if (_cam) _camTilt = _cam->GetTransform().LocalEulerAngles().x;
  if (TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);
  _number = static_cast<int>(std::ceil(Random::Range(StartSizeRange.x, StartSizeRange.y) * 100.0f));
  if (PlayerModel) PlayerModel->SetLocalScale(Vec3(CubeController::CalculateSizeFromNumber(_number)));
  _offset = BaseOffset;
}

void AICubeController::OnFirstFrame() {
  if (RandomColor && PlayerModel) {
    if (auto* renderer = PlayerModel->GetGameObject().GetComponentInChildren<MeshRenderer>()) {
      renderer->GetMaterialInstance().Color = ColorGradient.Evaluate(Random::Value());
    }
  }
  SetNumber();
}

void AICubeController::OnDestroyed() {
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &AICubeController::OnLevelLoaded);
}

void AICubeController::OnLevelLoaded(GameEvents::LevelLoaded e) {
  _player = GetWorld().FindObjectOfType<CubeController>();
  if (!e.LevelComponent) return;
  TubeSpline = e.LevelComponent->Spline;
  SplineSample s;
  if (!SnapFollower(s)) return;
  GetTransform().SetPosition(PositionBelowFollower());
  if (auto* body = GetGameObject().GetComponent<Rigidbody>()) body->MovePosition(GetTransform().Position());
}

void AICubeController::SetNumber() {
  if (NumberText) NumberText->SetText(std::to_string(_number));
}

// === Steering and pace =======================================================================

float AICubeController::DistanceToPlayer() const {
  if (!_player || !TubeSpline) return 0.0f;
  // Asked every frame, while the cube moves only in the physics steps.
  const float own = _ownAlong.PercentOf(*TubeSpline, GetTransform().Position());
  const float theirs = _player->PercentOn(*TubeSpline);
  return own - theirs;
}

void AICubeController::OnUpdate() {
  if (!GameUtils::IsPlaying(_gm)) return;
  const float dt = Time::DeltaTime();
  InputReader(dt);
  RubberBand();
  // It may end a little below nothing and stays there: a spent burst, not a brake worth undoing.
  if (_speedAddition > 0.0f) _speedAddition -= kBurstFade * dt;
}

void AICubeController::InputReader(float dt) {
  if (std::fabs(_aiRotation - _splineRotation) < kRetargetWithin) {
    _aiRotation = Random::Range(RotationLimits.x, RotationLimits.y);
  }
  const float diff = _aiRotation - _splineRotation;
  const float step = SideSpeed * dt;
  _splineRotation = std::fabs(diff) <= step ? _aiRotation : _splineRotation + (diff > 0.0f ? step : -step);
}

void AICubeController::RubberBand() {
  if (!_player || !TubeSpline) return;
  const float d = DistanceToPlayer();
  if (d > 0.0f) {
    // Ahead: slower the further ahead, standing still half a spline ahead.
    _forwardSpeed = DefaultForwardSpeed * (1.0f - std::min(2.0f * d, 1.0f));
  } else if (d < kFarBehind) {
    _forwardSpeed = _player->ForwardSpeed * kCatchUpFactor;
  }
  // Just behind the player the speed stays as it was: the cube neither brakes nor surges there.
}

void AICubeController::OnPhysicsStep() {
  if (!GameUtils::IsPlaying(_gm)) return;
  ForwardMovement();
  LeftRightMovement();
}

bool AICubeController::SnapFollower(SplineSample& sample) {
  if (!TubeSpline || !TubeFollower) return false;
  sample = TubeSpline->Project(TubeFollower->Position(), 0.0f, 1.0f);
  TubeFollower->SetPosition(sample.Position);
  TubeFollower->SetForward(sample.Forward);
  return true;
}

Vec3 AICubeController::PositionBelowFollower() const {
  const Vec3 up = _rotator ? _rotator->Up() : TubeFollower->Up();
  return TubeFollower->Position() - up * _offset;
}

void AICubeController::ForwardMovement() {
  SplineSample s;
  if (!SnapFollower(s)) return;
  const float dt = Time::DeltaTime();
  TubeFollower->SetPosition(TubeFollower->Position() + s.Forward * (_speedAddition + _forwardSpeed) * dt);

  Transform& self = GetTransform();
  const Vec3 position = PositionBelowFollower();
  const Vec3 up = _rotator ? _rotator->Up() : TubeFollower->Up();
  const Quat rotation = FromToRotation(self.Up(), up) * self.Rotation();
  if (Rigidbody* body = GetGameObject().GetComponent<Rigidbody>()) {
    // Through the step, so that the cube meets what lies on its way.
    body->MovePosition(position);
    body->MoveRotation(rotation);
  } else {
    self.SetPositionAndRotation(position, rotation);
  }
  if (PlayerModel) PlayerModel->SetLocalRotation(s.Rotation);
}

void AICubeController::LeftRightMovement() {
  if (_rotator) _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, _splineRotation));
}

// === Meetings ================================================================================

void AICubeController::OnContactEnter(const Collision& collision) {
  if (IsDestroying()) return;
  Rigidbody* body = collision.OtherRigidbody;
  if (!body) return;  // the track and the scenery
  GameObject& other = body->GetGameObject();
  if (CubeController* player = other.GetComponent<CubeController>()) {
    // The models' scales decide, not the numbers: a player still growing from his last
    // absorption is as big as he looks.
    const float theirs = player->PlayerModel ? player->PlayerModel->LocalScale().y : 0.0f;
    const float mine = PlayerModel ? PlayerModel->LocalScale().y : 0.0f;
    if (theirs >= mine) {
      player->Grow(_number);
      GetWorld().Destroy(GetGameObject());
    } else {
      _speedAddition = DefaultForwardSpeed;
    }
  } else if (other.GetComponent<AICubeController>()) {
    _speedAddition = DefaultForwardSpeed;
  }
}

}  // namespace tb
