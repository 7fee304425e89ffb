#include "game/spline_skater/PlayerController2.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace tb {

namespace {

constexpr const char* kBalancing = "Balancing";
constexpr float kBoardTurnTime = 0.15f;
constexpr float kModelLevelTime = 0.25f;
constexpr float kGateGrowTime = 0.2f;
constexpr float kGateLengthPerPoint = 0.3f;
// On rails he rides this share of PlayerOffset from the follower: a little higher than on the track.
constexpr float kRailsHeight = 0.85f;
// A flat-track skater who lands is put back this far inside the edge at most, so the landing
// does not hop him off again at once.
constexpr float kLandingEdgeShare = 0.4f;

float Now() { return Time::TimeSinceLevelLoad(); }

int SavedLevel() { return SaveData::Progression::Load().CurrentLevel; }

// The rail object of a contact: the other collider's object, or the body it belongs to.
GameObject* RailObject(const Collision& collision) {
  if (collision.OtherObject && collision.OtherObject->CompareTag(R::Tag::Rail)) return collision.OtherObject;
  if (collision.OtherRigidbody && collision.OtherRigidbody->GetGameObject().CompareTag(R::Tag::Rail)) {
    return &collision.OtherRigidbody->GetGameObject();
  }
  return nullptr;
}

bool IsTube(const Collision& collision) {
  if (collision.OtherObject && collision.OtherObject->CompareTag(R::Tag::Tube)) return true;
  return collision.OtherRigidbody && collision.OtherRigidbody->GetGameObject().CompareTag(R::Tag::Tube);
}

}  // namespace

// === Fields ===================================================================================

void PlayerController2::VisitFields(FieldVisitor& v) {
  v.Field("TubeLayer", TubeLayer);
  v.Field("TubeSpline", TubeSpline);
  v.Field("TubeFollower", TubeFollower);
  v.Field("PlayerModel", PlayerModel);
  v.Field("SplineCamera", SplineCamera);
  v.Field("AirCamera", AirCamera);
  v.Field("SkateBoard", SkateBoard);
  v.Field("_anim", _anim);
  v.Field("ForwardSpeed", ForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("PlayerOffset", PlayerOffset);
  v.Field("LeftRightMovement", LeftRightMovement);
  v.Field("LeftRightSplineWidth", LeftRightSplineWidth);
  v.Field("AirTurnSpeed", AirTurnSpeed);
  v.Field("AirForwardSpeed", AirForwardSpeed);
  v.Field("AirDownSpeed", AirDownSpeed);
  v.Field("RailSideSpeed", RailSideSpeed);
  v.Field("RailForwardSpeed", RailForwardSpeed);
  v.Field("JumpOnRail", JumpOnRail);
  v.Field("RotationLimits", RotationLimits);
}

bool PlayerController2::IsLeftRail(std::string_view name) {
  return !name.empty() && std::tolower(static_cast<unsigned char>(name.back())) == 'l';
}

// === Life ====================================================================================

void PlayerController2::OnCreate() {
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &PlayerController2::OnLevelLoaded);
  _gm = GameManager::Instance();
  _cam = Camera::Main();
  if (_cam) _camTilt = _cam->GetTransform().LocalEulerAngles().x;
  if (TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);
  if (AirCamera) AirCamera->GetGameObject().SetActive(false);
}

void PlayerController2::OnDestroyed() {
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &PlayerController2::OnLevelLoaded);
}

void PlayerController2::OnLevelLoaded(GameEvents::LevelLoaded e) {
  if (!e.LevelComponent) return;
  TubeSpline = e.LevelComponent->Spline;
  SplineSample s;
  if (!ProjectFollower(s)) return;
  TubeFollower->SetPosition(s.Position);
  TubeFollower->SetForward(s.Forward);
  PlaceSkater(PlayerOffset);
  const Quat r = _rotator ? _rotator->Rotation() : TubeFollower->Rotation();
  if (PlayerModel) PlayerModel->SetRotation(r);
  if (SkateBoard) SkateBoard->SetRotation(r);
}

// === Helpers =================================================================================

bool PlayerController2::ProjectFollower(SplineSample& sample) const {
  if (!TubeSpline || !TubeFollower) return false;
  sample = TubeSpline->Project(TubeFollower->Position(), 0.0f, 1.0f);
  return true;
}

void PlayerController2::PlaceSkater(float offset) {
  const Vec3 up = _rotator ? _rotator->Up() : TubeFollower->Up();
  GetTransform().SetPosition(TubeFollower->Position() - up * offset);
}

void PlayerController2::SwitchCameras(bool air) {
  if (AirCamera) AirCamera->GetGameObject().SetActive(air);
  if (SplineCamera) SplineCamera->GetGameObject().SetActive(!air);
}

void PlayerController2::TurnBoard(float yaw, std::function<void()> onComplete) {
  if (!SkateBoard) {
    if (onComplete) onComplete();
    return;
  }
  const Vec3 e = SkateBoard->LocalEulerAngles();
  Tween t = TweenLocalEuler(*SkateBoard, Vec3(e.x, yaw, e.z), kBoardTurnTime);
  if (onComplete) t.OnComplete(std::move(onComplete));
}

void PlayerController2::SendEnd(bool completed) {
  // One end per run: a second fail volume (or the finish behind it) must not report the
  // run again.
  if (_ended) return;
  _ended = true;
  if (completed) {
    MessageBusStatic::Bus().Send(GameEvents::Completed{SavedLevel()});
  } else {
    MessageBusStatic::Bus().Send(GameEvents::Crashed{GetTransform().Position()});
    MessageBusStatic::Bus().Send(GameEvents::Failed{SavedLevel()});
  }
}

// === Frame update ============================================================================

void PlayerController2::OnUpdate() {
  // The grind is heard from the moment the rails take the skater until they let him go.
  if (_rails != _grindHeard) {
    _grindHeard = _rails;
    MessageBusStatic::Bus().Send(GameEvents::Grinding{_rails});
  }
  if (!GameUtils::IsPlaying(_gm)) return;
  if (_rails) {
    RailsMovement();
  } else if (_jump) {
    AirMovement();
  } else {
    SplineMovement();
  }
}

void PlayerController2::SplineMovement() {
  SplineSample s;
  if (!ProjectFollower(s)) return;
  Transform& follower = *TubeFollower;
  follower.SetPosition(s.Position);
  follower.SetForward(s.Forward);
  follower.SetPosition(follower.Position() + s.Forward * ForwardSpeed * Time::DeltaTime());
  PlaceSkater(PlayerOffset);

  if (LeftRightMovement) {
    GetTransform().SetPosition(GetTransform().Position() + s.Right * _splineLeftRight);
    if (std::abs(_splineLeftRight) > LeftRightSplineWidth * EdgeShare) {
      Jump(_splineLeftRight > 0.0f);
      return;
    }
  }

  const Quat r = _rotator ? _rotator->Rotation() : follower.Rotation();
  if (PlayerModel) PlayerModel->SetRotation(r);
  if (SkateBoard) SkateBoard->SetRotation(r);

  const float x = GameUtils::PointerViewportX(_cam.Get());
  if (Input::GetMouseButtonDown(0)) {
    _startX = _lastX = x;
    if (_rotator) _splineRotation = _rotator->LocalEulerAngles().z;
    return;
  }
  if (!Input::GetMouseButton(0)) return;
  const float delta = (x - _lastX) * SideSpeed;
  const float old = _splineRotation;
  _splineRotation = old + delta;
  if (LeftRightMovement) {
    _splineLeftRight += delta;
    _lastX = x;
    return;
  }
  // A drag past a limit is not refused: it throws him off the track to that side.
  const float folded = GameUtils::FoldAngle(_splineRotation);
  if (folded > RotationLimits.y) {
    _splineRotation = old;
    Jump(true);
  } else if (folded < RotationLimits.x) {
    _splineRotation = old;
    Jump(false);
  } else {
    if (_rotator) _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, _splineRotation));
    _lastX = x;
  }
}

void PlayerController2::AirMovement() {
  if (!_airControlEnabled) return;  // the hop's own move runs
  Transform& self = GetTransform();
  const float x = GameUtils::PointerViewportX(_cam.Get());
  if (Input::GetMouseButtonDown(0)) {
    _startX = x;
  } else if (Input::GetMouseButton(0)) {
    // Yaw follows the finger's travel, not the time: the same drag steers as far at any rate.
    const Vec3 e = self.EulerAngles();
    self.SetEulerAngles(Vec3(e.x, e.y + (x - _startX) * AirTurnSpeed, e.z));
    _startX = x;
  }
  const float dt = Time::DeltaTime();
  self.SetPosition(self.Position() + self.Forward() * AirForwardSpeed * dt);
  self.SetPosition(self.Position() - self.Up() * AirDownSpeed * dt);
}

void PlayerController2::RailsMovement() {
  SplineSample s;
  if (!ProjectFollower(s)) return;
  Transform& follower = *TubeFollower;
  follower.SetPosition(s.Position);
  follower.SetForward(s.Forward);
  follower.SetPosition(follower.Position() + s.Forward * RailForwardSpeed * Time::DeltaTime());
  PlaceSkater(PlayerOffset * kRailsHeight);
  GetTransform().SetPosition(GetTransform().Position() + s.Right * _railsSideOffset);

  if (_rotator) _rotator->SetLocalEulerAngles(Vec3(0.0f));
  if (PlayerModel) PlayerModel->SetRotation(_rotator ? _rotator->Rotation() : follower.Rotation());

  const float x = GameUtils::PointerViewportX(_cam.Get());
  if (Input::GetMouseButtonDown(0)) {
    _startX = x;
  } else if (Input::GetMouseButton(0)) {
    // The shift follows the finger's travel at the rate's reference frame time rather than
    // the frame's own: scaled by the frame time, the same drag would shift him five times
    // less at 144 Hz than at 30 Hz.
    _railsSideOffset += (x - _startX) * RailSideSpeed * RailDragFrameTime;
    _startX = x;
  }

  if (_railLeftTouch == 0.0f && _railRightTouch == 0.0f) return;
  const float now = Now();
  if (now > _railLeftTouch + RailTouchWindow) LeaveRails(true);
  if (now > _railRightTouch + RailTouchWindow) LeaveRails(false);
}

void PlayerController2::LeaveRails(bool left) {
  Log::Info(left ? "Not touching left rail" : "Not touching right rail");
  _rails = false;
  TurnBoard(0.0f);
  // Both bars can go in one frame: the first one decides where he goes, so a second hop
  // does not fight the first over his position.
  if (_jump) return;
  if (JumpOnRail) {
    Jump(!left);
  } else {
    Fall();
  }
}

// === Hop and fall ============================================================================

bool PlayerController2::HopEnd(bool right, Vec3& end, Vec3& forward) const {
  Vec3 ends[2];
  if (!HopEnds(ends, forward)) return false;
  end = ends[right ? 1 : 0];
  return true;
}

bool PlayerController2::HopEnds(Vec3 (&ends)[2], Vec3& forward) const {
  SplineSample s;
  if (!ProjectFollower(s)) return false;
  const Transform& self = GetTransform();
  const Vec3 lifted = self.Position() + Axis::Up * HopUp + self.Forward();
  ends[0] = lifted + s.Right * -HopSide;
  ends[1] = lifted + s.Right * HopSide;
  const float yaw = Yaw(s.Rotation);
  forward = Euler(Vec3(0.0f, yaw, 0.0f)) * Axis::Forward;
  return true;
}

void PlayerController2::Jump(bool right) {
  Log::Info("Jump");
  _jump = true;
  SwitchCameras(true);
  Transform& self = GetTransform();
  const Quat level = Euler(Vec3(0.0f, self.LocalEulerAngles().y, 0.0f));
  if (PlayerModel) TweenLocalRotation(*PlayerModel, level, kModelLevelTime);
  // The board comes level with him too, rather than staying tilted up the wall for the glide.
  if (SkateBoard) TweenLocalRotation(*SkateBoard, level, kModelLevelTime);

  const Vec3 p = self.Position();
  const Vec3 f = self.Forward();
  SplineSample s;
  ProjectFollower(s);
  float yaw = Yaw(s.Rotation);
  if (yaw < 0.0f) yaw += 360.0f;
  const Vec3 rootRot(0.0f, yaw, 0.0f);

  Transform* t = &self;
  OwnerTimers::Start(*this, 0.01f, [t, rootRot] { t->SetEulerAngles(rootRot); });
  const Vec3 to = p + Axis::Up * HopUp + f + s.Right * (right ? HopSide : -HopSide);
  TweenPosition(self, to, HopTime).OnComplete([this, t, rootRot] {
    _airControlEnabled = true;
    _startX = GameUtils::PointerViewportX(_cam.Get());
    t->SetEulerAngles(rootRot);
  });
}

void PlayerController2::Fall() {
  Log::Info("Fall");
  _fallTime = Now();
  _jump = true;
  _airControlEnabled = true;
  SwitchCameras(true);
}

// === Contacts ================================================================================

void PlayerController2::SetRailTouchTime(bool isLeft) {
  const float now = Now();
  if (isLeft) {
    if (_railLeftTouch == 0.0f) _railRightTouch = now;
    _railLeftTouch = now;
  } else {
    if (_railRightTouch == 0.0f) _railLeftTouch = now;
    _railRightTouch = now;
  }
}

void PlayerController2::OnContactEnter(const Collision& collision) {
  if (_rails) {
    GameObject* rail = RailObject(collision);
    if (rail && !collision.Contacts.empty()) {
      const Collider* own = collision.Contacts.front().ThisCollider;
      if (own && own->GetGameObject().CompareTag(R::Tag::Skate)) {
        Log::Info("Rail enter: {} {}", rail->Name(), own->GetGameObject().Name());
        SetRailTouchTime(true);
        SetRailTouchTime(false);
      }
    }
  }

  if (!_jump || !_airControlEnabled || !IsTube(collision)) return;
  if (Now() < _fallTime + FallLandingDelay) return;  // a fall cannot land at once
  Log::Info("Landing");
  _jump = _airControlEnabled = false;
  SplineSample s;
  if (TubeSpline && TubeFollower) {
    const Vec3 at = GetTransform().Position();
    TubeFollower->SetPosition(at);
    s = TubeSpline->Project(at, 0.0f, 1.0f);
    TubeFollower->SetPosition(s.Position);
    // Where he touched down across a flat track, kept inside the edges so that the landing
    // does not throw him off again.
    const float edge = LeftRightSplineWidth * kLandingEdgeShare;
    _splineLeftRight = std::clamp(glm::dot(at - s.Position, s.Right), -edge, edge);
  }
  if (_rotator) {
    const Vec3 e = _rotator->LocalEulerAngles();
    _rotator->SetLocalEulerAngles(Vec3(e.x, e.y, 0.0f));
  }
  // The angle and the finger start afresh from the bottom of the track, so a finger held
  // through the landing does not swing him back to where he hopped.
  _splineRotation = 0.0f;
  _lastX = GameUtils::PointerViewportX(_cam.Get());
  SwitchCameras(false);
  GetTransform().SetRotation(IdentityQuat());
}

void PlayerController2::OnContactStay(const Collision& collision) {
  if (!_rails) return;
  GameObject* rail = RailObject(collision);
  if (!rail || collision.Contacts.empty()) return;
  const Collider* own = collision.Contacts.front().ThisCollider;
  if (!own || !own->GetGameObject().CompareTag(R::Tag::Skate)) return;
  SetRailTouchTime(IsLeftRail(rail->Name()));
}

// === Triggers ================================================================================

void PlayerController2::OnTriggerEnter(Collider& other) {
  GameObject& o = other.GetGameObject();
  if (o.CompareTag(R::Tag::Fail)) {
    SendEnd(false);
  } else if (o.CompareTag(R::Tag::LimitTrigger)) {
    HandleLimitTrigger(other);
  } else if (o.CompareTag(R::Tag::Gate)) {
    HandleGate(other);
  } else if (o.CompareTag(R::Tag::Finish)) {
    SendEnd(true);
  }
}

void PlayerController2::HandleLimitTrigger(Collider& other) {
  Rigidbody* body = other.AttachedRigidbody();
  LimitsTriggerComponent* limits = body ? body->GetGameObject().GetComponent<LimitsTriggerComponent>() : nullptr;
  if (!limits || limits->Triggered()) return;
  limits->SetTriggered(true);

  if (limits->RailsEnter) {
    _startX = GameUtils::PointerViewportX(_cam.Get());
    _railLeftTouch = _railRightTouch = Now() + RailGracePeriod;
    _railsSideOffset = 0.0f;
    Log::Info("Enter rails");
    if (_anim) _anim->SetBool(kBalancing, true);
    TurnBoard(90.0f);
    _rails = true;
  } else if (limits->RailsExit) {
    Log::Info("Exit rails");
    if (_anim) _anim->SetBool(kBalancing, false);
    TurnBoard(0.0f, [this] {
      if (!_rails) return;
      _rails = false;
      // Back on the track where the rails left him, the finger counted from here.
      const float edge = LeftRightSplineWidth * kLandingEdgeShare;
      _splineLeftRight = std::clamp(_railsSideOffset, -edge, edge);
      _splineRotation = 0.0f;
      _lastX = GameUtils::PointerViewportX(_cam.Get());
    });
  }

  RotationLimits = limits->Limits;
  const float folded = GameUtils::FoldAngle(_splineRotation);
  if (folded < RotationLimits.x || folded > RotationLimits.y) {
    if (_rotator) {
      const Vec3 e = _rotator->LocalEulerAngles();
      _rotator->SetLocalEulerAngles(Vec3(e.x, e.y, 0.0f));
    }
    _splineRotation = 0.0f;
  }
}

void PlayerController2::HandleGate(Collider& other) {
  GameObject& o = other.GetGameObject();
  GateComponent* gate = o.GetComponent<GateComponent>();
  if (!gate) return;
  Transform* piece = o.GetTransform().Parent();
  // The piece's other gate, touched in the same step, goes with the piece.
  if (piece && piece->GetGameObject().IsDestroying()) return;
  Log::Info("Gate enter");
  MessageBusStatic::Bus().Send(GameEvents::GatePassed{gate->Addition > 0});
  if (SkateBoard) {
    const float z = SkateBoard->LocalScale().z + static_cast<float>(gate->Addition) * kGateLengthPerPoint;
    TweenScaleAxis(*SkateBoard, 2, z, kGateGrowTime);
  }
  if (piece) GetWorld().Destroy(piece->GetGameObject());
}

// === Camera ==================================================================================

void PlayerController2::OnLateUpdate() {
  if (_jump || !SplineCamera || !TubeFollower) return;
  GameUtils::FollowWithCamera(SplineCamera->GetTransform(), *TubeFollower, _camTilt);
}

}  // namespace tb
