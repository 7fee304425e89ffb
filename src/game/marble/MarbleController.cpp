#include "game/marble/MarbleController.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/LevelComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/marble/MarbleComponent.h"
#include "game/voxel/CannonController.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "render/MeshRenderer.h"

namespace tb {

namespace {

constexpr float kGateMarbleDelay = 0.03f;  // the gate's marble appears beside the player a moment later
constexpr float kHandOverDelay = 1.0f;     // from the finish to the cannon taking over

}  // namespace

Handle<MarbleController> MarbleController::_instance;

void MarbleController::VisitFields(FieldVisitor& v) {
  v.Field("TubeLayer", TubeLayer);
  v.Field("TubeSpline", TubeSpline);
  v.Field("TubeFollower", TubeFollower);
  v.Field("SplineCamera", SplineCamera);
  v.Field("PlayerModel", PlayerModel);
  v.Field("Merge", Merge);
  v.Field("RotationLimits", RotationLimits);
  v.Field("ForwardSpeed", ForwardSpeed);
  v.Field("SideSpeed", SideSpeed);
  v.Field("PlayerOffset", PlayerOffset);
}

// === Life ====================================================================================

void MarbleController::OnCreate() {
  // A destroyed controller reads as empty, so the one of a reloaded scene takes over. A second
  // one goes at the end of the frame but sets itself up like the first until then.
  if (!_instance || _instance->IsDestroying() || _instance->GetGameObject().IsDestroying()) {
    _instance = Handle<MarbleController>(this);
  } else {
    GetWorld().Destroy(GetGameObject());
  }
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &MarbleController::OnLevelLoaded);
  _gm = GameManager::Instance();
  _cam = Camera::Main();
  if (_cam) _camTilt = _cam->GetTransform().LocalEulerAngles().x;
  if (TubeFollower && TubeFollower->ChildCount() > 0) _rotator = &TubeFollower->GetChild(0);
}

void MarbleController::OnDestroyed() {
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &MarbleController::OnLevelLoaded);
}

void MarbleController::OnLevelLoaded(GameEvents::LevelLoaded e) {
  if (e.LevelComponent) {
    TubeSpline = e.LevelComponent->Spline;
    SplineSample s;
    if (ProjectFollower(s)) {
      TubeFollower->SetPosition(s.Position);
      TubeFollower->SetForward(s.Forward);
      PlaceBelowFollower();
      if (auto* body = GetGameObject().GetComponent<Rigidbody>()) body->MovePosition(GetTransform().Position());
    }
  }
  Log::Info("Level loaded");
}

// === Steering and rolling ====================================================================

bool MarbleController::ProjectFollower(SplineSample& sample) const {
  if (!TubeSpline || !TubeFollower) return false;
  sample = TubeSpline->Project(TubeFollower->Position(), 0.0f, 1.0f);
  return true;
}

void MarbleController::PlaceBelowFollower() {
  const Vec3 up = _rotator ? _rotator->Up() : TubeFollower->Up();
  GetTransform().SetPosition(TubeFollower->Position() - up * PlayerOffset);
}

void MarbleController::OnUpdate() {
  if (GameUtils::IsPlaying(_gm)) InputReader();
}

void MarbleController::InputReader() {
  GameUtils::ReadTurningDrag(GameUtils::PointerViewportX(_cam.Get()), _rotator.Get(), RotationLimits, SideSpeed, _splineRotation, _lastX,
                             _startX);
}

void MarbleController::OnPhysicsStep() {
  if (!GameUtils::IsPlaying(_gm)) return;
  ForwardMovement();
  LeftRightMovement();
}

void MarbleController::ForwardMovement() {
  SplineSample s;
  if (!ProjectFollower(s)) return;
  Transform& follower = *TubeFollower;
  follower.SetPosition(s.Position);
  follower.SetForward(s.Forward);
  // Constant speed: the slope of the track changes nothing.
  follower.SetPosition(follower.Position() + s.Forward * ForwardSpeed * Time::DeltaTime());
  const Vec3 up = _rotator ? _rotator->Up() : follower.Up();
  const Vec3 target = follower.Position() - up * PlayerOffset;
  // A kinematic body moved through the step pushes the marbles it meets instead of jumping
  // into them.
  if (auto* body = GetGameObject().GetComponent<Rigidbody>(); body && body->IsKinematic()) {
    body->MovePosition(target);
  } else {
    GetTransform().SetPosition(target);
  }
}

void MarbleController::LeftRightMovement() {
  // Placed from the next step on: this step already held the ball below the old angle.
  if (_rotator) _rotator->SetLocalEulerAngles(Vec3(0.0f, 0.0f, _splineRotation));
}

void MarbleController::OnLateUpdate() {
  if (!SplineCamera || !TubeFollower) return;
  GameUtils::FollowWithCamera(SplineCamera->GetTransform(), *TubeFollower, _camTilt);
}

// === Triggers ================================================================================

void MarbleController::OnTriggerEnter(Collider& other) {
  GameObject& o = other.GetGameObject();
  Log::Info("Player trigger enter: {0}", o.Name());
  if (o.CompareTag(R::Tag::Gate)) {
    const GateComponent* gate = o.GetComponent<GateComponent>();
    if (gate && gate->MarbleGate) MessageBusStatic::Bus().Send(GameEvents::GatePassed{gate->Addition > 0});
    if (!gate || gate->Addition < 1 || !gate->MarbleGate) return;
    const Transform* parent = o.GetTransform().Parent();
    Handle<GameObject> piece(parent ? &const_cast<Transform*>(parent)->GetGameObject() : nullptr);
    // Made where the player is a moment later, not where he entered the gate.
    OwnerTimers::Start(*this, kGateMarbleDelay, [this, piece] {
      MarbleComponent::InstantiateMarble(GetTransform().Position() + Vec3(0.0f, 1.0f, 0.0f), piece, 0);
    });
  } else if (o.CompareTag(R::Tag::Finish)) {
    Finish();
  } else if (o.CompareTag(R::Tag::LimitTrigger)) {
    Rigidbody* body = other.AttachedRigidbody();
    LimitsTriggerComponent* limits = body ? body->GetGameObject().GetComponent<LimitsTriggerComponent>() : nullptr;
    if (!limits || limits->Triggered()) return;
    limits->SetTriggered(true);
    RotationLimits = limits->Limits;
    const float folded = GameUtils::FoldAngle(_splineRotation);
    if ((folded < RotationLimits.x || folded > RotationLimits.y) && _rotator) {
      // No tween: the ball is back at the bottom of the track at the next step.
      const Vec3 e = _rotator->LocalEulerAngles();
      _rotator->SetLocalEulerAngles(Vec3(e.x, e.y, 0.0f));
      _splineRotation = _rotator->LocalEulerAngles().z;
    }
  }
}

Color MarbleController::PlayerColor() const {
  const MeshRenderer* r = PlayerModel ? PlayerModel->GetGameObject().GetComponentInChildren<MeshRenderer>(true) : nullptr;
  return r ? r->DrawnColor() : Color(1.0f, 1.0f, 1.0f, 1.0f);
}

void MarbleController::Finish() {
  // Only the first pass of the finish hands over: a second finish collider changes nothing.
  if (_finished) return;
  _finished = true;
  if (GameManager* gm = GameManager::Instance().Get()) gm->SetState(GameStateEnum::WaitForShooting);
  Log::Info("Wait for activating cannon");
  CannonController* cannon = GetWorld().FindObjectOfType<CannonController>();
  if (!cannon) return;
  // The player's own ball is always the first one, of merge index 0.
  cannon->AddBall(0, PlayerColor());
  OwnerTimers::Start(*this, kHandOverDelay, [this] { HandOverMarbles(); });
}

void MarbleController::HandOverMarbles() {
  CannonController* cannon = GetWorld().FindObjectOfType<CannonController>();
  if (!cannon) return;
  cannon->ActivateCannon();
  _handedOver = true;
  for (MarbleComponent* marble : GetWorld().FindObjectsOfType<MarbleComponent>()) {
    if (marble->IsPlayer() || marble->Dropped() || !marble->CanMagnet()) continue;
    // A marble already handed over (or merged away) this frame is on its way out.
    if (marble->GetGameObject().IsDestroying() || marble->IsMerged()) continue;
    cannon->AddBall(marble->MergeIndex(), marble->CurrentColor());
    GetWorld().Destroy(marble->GetGameObject());
  }
}

}  // namespace tb
