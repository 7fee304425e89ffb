#include "game/skate/SkateRailsController.h"

#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tb {

namespace {
// A board may leave a rail this long before the rider falls.
constexpr float kRailTouchWindow = 0.04f;
// On getting onto the rails (and on a switch) the touch times start this far ahead.
constexpr float kGracePeriod = 0.15f;
constexpr float kBoardTurnTime = 0.15f;
constexpr float kSparkLift = 0.1f;
constexpr float kSparkBack = 0.1f;
constexpr const char* kBalancing = "Balancing";

float Now() { return Time::TimeSinceLevelLoad(); }

// The rail object of a contact: the other collider's object, or the body it belongs to.
GameObject* RailObject(const Collision& collision) {
  if (collision.OtherObject && collision.OtherObject->CompareTag(R::Tag::Rail)) return collision.OtherObject;
  if (collision.OtherRigidbody && collision.OtherRigidbody->GetGameObject().CompareTag(R::Tag::Rail)) {
    return &collision.OtherRigidbody->GetGameObject();
  }
  return nullptr;
}
}  // namespace

void SkateRailsController::VisitFields(FieldVisitor& v) {
  v.Field("RailSparksPrefab", RailSparksPrefab);
  v.Field("RailForwardSpeed", RailForwardSpeed);
  v.Field("RailSideSpeed", RailSideSpeed);
  v.Field("JumpOnRail", JumpOnRail);
  v.Field("RailsOffset", RailsOffset);
  v.Field("SlopeSpeedMultiplier", SlopeSpeedMultiplier);
}

void SkateRailsController::OnCreate() {
  _gm = GameManager::Instance();
  _cam = Camera::Main();
  _camTilt = _cam ? _cam->GetTransform().LocalEulerAngles().x : 0.0f;
}

void SkateRailsController::EnableRailsMovement(SplineComponent* spline, Transform* follower, Transform* playerModel,
                                               VirtualCamera* cam, Transform* skateBoard, tb::Animator* anim) {
  _enabled = true;
  _tubeSpline = Handle<SplineComponent>(spline);
  _tubeFollower = Handle<Transform>(follower);
  _playerModel = Handle<Transform>(playerModel);
  _splineCamera = Handle<VirtualCamera>(cam);
  _skateBoard = Handle<Transform>(skateBoard);
  _anim = Handle<tb::Animator>(anim);
  _rotator = follower && follower->ChildCount() > 0 ? Handle<Transform>(&follower->GetChild(0)) : Handle<Transform>();

  if (_anim) _anim->SetBool(kBalancing, true);
  TurnBoard(90.0f);

  _startX = _lastX = GameUtils::PointerViewportX(_cam);
  _railsSideOffset = 0.0f;
  _railLeftTouch = _railRightTouch = Now() + kGracePeriod;
  Log::Info("Rails controller enabled");
}

void SkateRailsController::TurnBoard(float yaw) {
  if (!_skateBoard) return;
  const Vec3 e = _skateBoard->LocalEulerAngles();
  TweenLocalEuler(*_skateBoard, Vec3(e.x, yaw, e.z), kBoardTurnTime);
}

bool SkateRailsController::IsLeftRail(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("_l") != std::string::npos;
}

// --- Frame update: the drag and the rail check ---------------------------------------------

void SkateRailsController::OnUpdate() {
  // The grind is heard from the moment the rails take the rider until they let him go.
  if (_enabled != _grindHeard) {
    _grindHeard = _enabled;
    MessageBusStatic::Bus().Send(GameEvents::Grinding{_enabled});
  }
  if (!_enabled || !GameUtils::IsPlaying(_gm)) return;

  // The drag shifts the rider sideways, with no limits on rails.
  const float x = GameUtils::PointerViewportX(_cam);
  if (Input::GetMouseButtonDown(0)) {
    _startX = _lastX = x;
  } else if (Input::GetMouseButton(0)) {
    _dif = x - _lastX;
    _lastX = x;
    _railsSideOffset += _dif * RailSideSpeed;
  }

  // Both rails are checked in the same frame: a rider who touches neither hears of both.
  const float now = Now();
  if (now > _railLeftTouch + kRailTouchWindow) LoseRail("Not touching left rail");
  if (now > _railRightTouch + kRailTouchWindow) LoseRail("Not touching right rail");
}

void SkateRailsController::LoseRail(const char* message) {
  Log::Info(message);
  TurnBoard(0.0f);
  if (JumpOnRail) {
    _enabled = false;  // he just stops; nothing else takes over
  } else {
    FallFromRail();
  }
}

void SkateRailsController::JumpOffRail(bool /*rightSide*/) { _enabled = false; }

void SkateRailsController::FallFromRail() {
  _enabled = false;
  if (auto* rider = GetGameObject().GetComponent<SkateTubeController>()) rider->Fail(true, false);
}

// --- Physics step: along the rails, then sideways ------------------------------------------

void SkateRailsController::OnPhysicsStep() {
  if (!_enabled || !GameUtils::IsPlaying(_gm) || !_tubeSpline || !_tubeFollower) return;
  Transform& follower = *_tubeFollower;
  Transform& rider = GetTransform();

  const SplineSample s = _tubeSpline->Project(follower.Position());
  follower.SetPosition(s.Position);
  follower.SetForward(s.Forward);

  const float pitch = GameUtils::FoldAngle(follower.LocalEulerAngles().x);
  const float speed = RailForwardSpeed + SlopeSpeedMultiplier * pitch;
  follower.SetPosition(follower.Position() + s.Forward * speed * Time::DeltaTime());

  // Upright on the rails, unlike in the tube where he stands on the wall.
  const Vec3 up = _rotator ? _rotator->Up() : follower.Up();
  rider.SetPosition(follower.Position() - up * RailsOffset);
  rider.SetUp(Axis::Up);

  if (_playerModel) {
    const Vec3 e = _playerModel->LocalEulerAngles();
    _playerModel->SetLocalEulerAngles(Vec3(e.x, Yaw(s.Rotation), e.z));
  }

  const SplineSample s2 = _tubeSpline->Project(follower.Position());
  rider.SetPosition(rider.Position() + s2.Right * _railsSideOffset);
}

void SkateRailsController::OnLateUpdate() {
  if (!_enabled || !_splineCamera || !_tubeFollower) return;
  GameUtils::FollowWithCamera(_splineCamera->GetTransform(), *_tubeFollower, _camTilt);
}

// --- Triggers ------------------------------------------------------------------------------

void SkateRailsController::OnTriggerEnter(Collider& other) {
  if (!_enabled) return;
  GameObject& object = other.GetGameObject();

  if (object.CompareTag(R::Tag::Fail)) {
    MessageBusStatic::Bus().Send(GameEvents::Crashed{GetTransform().Position()});
    MessageBusStatic::Bus().Send(GameEvents::Failed{SaveData::Progression::Load().CurrentLevel});
  } else if (object.CompareTag(R::Tag::LimitTrigger)) {
    OnLimitTrigger(other);
  } else if (object.CompareTag(R::Tag::Gate)) {
    // On rails a gate is applied whatever its mark says; applying it removes the piece.
    if (auto* gate = object.GetComponent<GateComponent>()) {
      Log::Info("Gate enter");
      if (auto* rider = GetGameObject().GetComponent<SkateTubeController>()) rider->HandleGate(other, *gate);
    }
  } else if (object.CompareTag(R::Tag::Finish)) {
    Log::Info("Finish");  // only the tube completes a level
  }
}

void SkateRailsController::OnLimitTrigger(Collider& other) {
  Rigidbody* body = other.AttachedRigidbody();
  auto* limits = body ? body->GetGameObject().GetComponent<LimitsTriggerComponent>() : nullptr;
  if (!limits || limits->Triggered()) return;
  limits->SetTriggered(true);
  auto* rider = GetGameObject().GetComponent<SkateTubeController>();

  if (limits->RailsSwitch) {
    Log::Info("Rail switch");
    _railsSideOffset = 0.0f;
    if (limits->SwithcSpline) {
      _tubeSpline = limits->SwithcSpline;
      if (rider) rider->TubeSpline = limits->SwithcSpline;
    } else {
      // Riding on into nothing would stop him dead: keep the rails he is on.
      Log::Error("Rail switch \"{}\" has no spline to switch to; the rider stays on his rails", body->GetGameObject().Name());
    }
    _railLeftTouch = _railRightTouch = Now() + kGracePeriod;
  }
  if (limits->RailsExit) {
    _enabled = false;
    if (rider) rider->EnableTubeMovement();
    if (_anim) _anim->SetBool(kBalancing, false);
    TurnBoard(0.0f);
  }
}

// --- Rail contacts and sparks --------------------------------------------------------------

void SkateRailsController::OnContactEnter(const Collision& collision) { OnRailContact(collision, false); }

void SkateRailsController::OnContactStay(const Collision& collision) { OnRailContact(collision, true); }

void SkateRailsController::OnRailContact(const Collision& collision, bool stay) {
  GameObject* rail = RailObject(collision);
  if (!rail || collision.Contacts.empty()) return;
  const ContactPoint& first = collision.Contacts.front();
  if (!first.ThisCollider || !first.ThisCollider->GetGameObject().CompareTag(R::Tag::Skate)) return;

  const bool left = IsLeftRail(rail->Name());
  if (stay) StartStopRailEffect(first.Point, left);
  // Only ever later: a contact must not cut the grace period short.
  float& touch = left ? _railLeftTouch : _railRightTouch;
  touch = std::max(touch, Now());
}

void SkateRailsController::StartStopRailEffect(Vec3 contactPoint, bool leftRail) { SetRailEffect(leftRail, contactPoint); }

void SkateRailsController::SetRailEffect(bool leftRail, Vec3 contactPosition) {
  if (!RailSparksPrefab) return;
  World& world = GetWorld();
  for (Handle<GameObject>* spark : {&_railEFfect_L, &_railEFfect_R}) {
    if (*spark) continue;
    GameObject& made = world.Instantiate(*RailSparksPrefab, Vec3(0.0f), IdentityQuat());
    made.SetActive(false);
    *spark = Handle<GameObject>(&made);
  }
  GameObject& spark = leftRail ? *_railEFfect_L : *_railEFfect_R;
  spark.SetActive(true);
  const Transform& self = GetTransform();
  const Vec3 back = self.ChildCount() > 0 ? self.GetChild(0).Forward() : self.Forward();
  spark.GetTransform().SetPosition(contactPosition + Axis::Up * kSparkLift - back * kSparkBack);
}

void SkateRailsController::HideRailEffect() {
  if (_railEFfect_L) _railEFfect_L->SetActive(false);
  if (_railEFfect_R) _railEFfect_R->SetActive(false);
}

}  // namespace tb
