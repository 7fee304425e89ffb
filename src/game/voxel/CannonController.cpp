/*
 * Queues balls, aims at the voxel under the pointer and fires the queue front first until it is
 * empty. AddBall fills the queue and ActivateCannon sets the game state to Shooting, without which
 * OnUpdate does nothing. From then on OnUpdate turns each press, hold and release into a raycast,
 * and the hit feeds Aim for the preview and ShootBall for the shot. Emptying the queue latches
 * _endOfLevel, which stops input and starts the timer that saves the creature and sends Completed.
 */
#include "game/voxel/CannonController.h"

#include "engine/Clock.h"
#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/PrefabHolder.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/LooseVoxels.h"
#include "game/voxel/ProjectileMath.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/VoxelEnemySpawner.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"

#include <cmath>

namespace tb {

namespace {

constexpr float kAimRay = 100.0f;
constexpr float kPredictorDistance = 6.0f;
constexpr float kCompleteAfter = 2.0f;

}  // namespace

void CannonController::VisitFields(FieldVisitor& v) {
  v.Field("CannonCam", CannonCam);
  v.Field("LaunchPoint", LaunchPoint);
  v.Field("CannonRotator", CannonRotator);
  v.Field("TrajectoryPredictor", TrajectoryPredictor);
  v.Field("Curve", Curve);
  v.Field("ContinuousShooting", ContinuousShooting);
  v.Field("ShootDelay", ShootDelay);
  v.Field("VoxelLayer", VoxelLayer);
}

void CannonController::OnCreate() {
  // The autopilot finds the cannon without walking the scene.
  GetWorld().Service<ComponentIndex>().Add(*this);
  _cam = Camera::Main();
  if (TrajectoryPredictor) TrajectoryPredictor->HideMarkers();
}

void CannonController::OnDestroyed() { GetWorld().Service<ComponentIndex>().Remove(*this); }

// Received() minus Fired() equals the queue's size, because the only pop, in ShootBall, also
// counts _fired up.
void CannonController::AddBall(int mergeIndex, Color color) {
  _balls.push_back(BallData{mergeIndex, color});
  ++_received;
}

// The spawner's current creature wins; failing that, the first voxel object not already being
// destroyed is taken. Null when there is neither, so callers must check.
VoxelObjectComponent* CannonController::Creature() const {
  if (const VoxelEnemySpawner* spawner = GetWorld().FindObjectOfType<VoxelEnemySpawner>()) {
    if (VoxelObjectComponent* c = spawner->Creature()) return c;
  }
  for (VoxelObjectComponent* c : GetWorld().FindObjectsOfType<VoxelObjectComponent>()) {
    if (!c->IsDestroying() && !c->GetGameObject().IsDestroying()) return c;
  }
  return nullptr;
}

void CannonController::ActivateCannon() {
  _activated = true;
  // The balls fly through the rubble of earlier shots (as the aiming ray looks through it) to
  // the creature behind; otherwise the knocked-off voxels lying in a wound would shield it.
  if (const PrefabHolder* holder = PrefabHolder::Instance().Get(); holder && holder->CannonProjectile) {
    Physics::IgnoreLayerCollision(LooseVoxels::ChipLayer, holder->CannonProjectile->Layer(), true);
  }
  if (GameManager* gm = GameManager::Instance().Get()) gm->SetState(GameStateEnum::Shooting);
  if (VoxelObjectComponent* creature = Creature()) {
    // The creature number fought here, so that finishing it moves the fight on to the next
    // creature (and not back to the first one).
    const VoxelEnemySpawner* spawner = GetWorld().FindObjectOfType<VoxelEnemySpawner>();
    // Without a spawner the number comes from the saved enemy data.
    creature->Activate(spawner ? spawner->CurrentEnemyId() : SaveData::VoxelEnemyData::Load().CurrentEnemyId);
  }
  if (const MarbleController* player = MarbleController::Instance().Get()) {
    _followCam = player->SplineCamera;
    if (_followCam) _followCam->GetGameObject().SetActive(false);
  }
  if (CannonCam) CannonCam->GetGameObject().SetActive(true);
}

bool CannonController::AwaitsTouch() const {
  const GameManager* gm = GameManager::Instance().Get();
  return _activated && !_endOfLevel && !_aiming && !_balls.empty() && gm && gm->GetState() == GameStateEnum::Shooting;
}

// Empty when there is no camera or the ray misses VoxelLayer; OnUpdate then neither aims nor
// fires.
std::optional<RaycastHit> CannonController::GetHitPoint() const {
  const Camera* cam = _cam ? _cam.Get() : Camera::Main();
  if (!cam) return std::nullopt;
  const Ray ray = cam->ScreenPointToRay(Input::MousePosition());
  return Physics::Raycast(ray.Origin, ray.Direction, kAimRay, VoxelLayer);
}

void CannonController::PointBarrel(Vec3 velocity) {
  // A zero vector cannot be normalized, and ShootBall returns one when the queue is empty, so the
  // barrel then keeps its direction.
  if (!CannonRotator || glm::length(velocity) < 0.00001f) return;
  CannonRotator->SetForward(glm::normalize(velocity));
}

void CannonController::Aim(const RaycastHit& hit) {
  const Vec3 start = LaunchPoint ? LaunchPoint->Position() : GetTransform().Position();
  // Start point and -Curve must stay the same as in ShootBall, or the previewed arc would no
  // longer match the ball's flight.
  const Vec3 v = ProjectileMath::ArcLaunchVelocity(start, hit.Point, -Curve);
  if (TrajectoryPredictor) TrajectoryPredictor->Render(start, v, kPredictorDistance);
  PointBarrel(v);
}

void CannonController::OnUpdate() {
  if (_endOfLevel) return;
  const GameManager* gm = GameManager::Instance().Get();
  if (!gm || gm->GetState() != GameStateEnum::Shooting) return;
  // Runs down between touches too, so lifting and pressing again cannot beat ShootDelay.
  if (_shootTimer > 0.0f) _shootTimer -= Time::DeltaTime();

  if (Input::GetMouseButtonDown(0)) {
    // Only a touch that begins while shooting aims: one held since the run is not an aim.
    _aiming = true;
    if (const auto hit = GetHitPoint()) Aim(*hit);
  } else if (_aiming && Input::GetMouseButton(0)) {
    const auto hit = GetHitPoint();
    // Sliding off the creature keeps the aim alive, with the last arc and barrel direction, until
    // the pointer finds a voxel again.
    if (!hit) return;
    Aim(*hit);
    // Shots fall on whole frames: with a delay of 0.1 and frames of 0.04 s the timer goes 0.06,
    // 0.02, -0.02, so the next ball leaves after 0.12 s.
    if (ContinuousShooting && _shootTimer <= 0.0f) {
      ShootBall(*hit);
      _shootTimer = ShootDelay;
    }
  } else if (_aiming && Input::GetMouseButtonUp(0)) {
    if (TrajectoryPredictor) TrajectoryPredictor->HideMarkers();
    _aiming = false;
    if (ContinuousShooting) return;
    const auto hit = GetHitPoint();
    // Releasing off the creature cancels the shot: the aim is over, but no ball is spent.
    if (!hit || _balls.empty()) return;
    PointBarrel(ShootBall(*hit));
  }
}

// Fires the front ball and returns its launch velocity, which the release branch uses to turn the
// barrel. An empty queue gives a zero vector and changes nothing.
Vec3 CannonController::ShootBall(const RaycastHit& hit) {
  if (_balls.empty()) return Vec3(0.0f);
  const BallData b = _balls.front();
  const Vec3 start = LaunchPoint ? LaunchPoint->Position() : GetTransform().Position();
  const PrefabHolder* holder = PrefabHolder::Instance().Get();
  const Vec3 v = ProjectileMath::ArcLaunchVelocity(start, hit.Point, -Curve);
  if (holder && holder->CannonProjectile) {
    GameObject& ball = GetWorld().Instantiate(*holder->CannonProjectile, start, IdentityQuat());
    if (MarbleComponent* marble = ball.GetComponent<MarbleComponent>()) marble->SetMergeIndex(b.MergeIndex);
    // Balls of merge index 0 keep the template's size and radius. For the others the radius grows
    // by twice the scale: a multiplier of 1.5 turns a radius of 2 into 2 * 1.5 * 2 = 6. With no
    // multiplier the scale is 1, yet the radius still doubles.
    if (b.MergeIndex > 0) {
      const float* m = MarbleComponent::Clamped(holder->MergeSizeMultipliers, b.MergeIndex);
      const float scale = m ? *m : 1.0f;
      ball.GetTransform().SetLocalScale(Vec3(scale));
      if (auto* impact = ball.GetComponent<CannonProjectileComponent>()) impact->DestroyRadius = 2.0f * scale * impact->DestroyRadius;
    }
    if (Rigidbody* rb = ball.GetComponent<Rigidbody>()) rb->SetVelocity(v);
  } else {
    Log::Error("CannonController: no cannon ball template to fire");
  }
  // The ball is used up even when there was no template to fire, so the queue still empties and
  // the level can end.
  _balls.pop_front();
  ++_fired;
  if (_balls.empty()) {
    if (TrajectoryPredictor) TrajectoryPredictor->HideMarkers();
    _endOfLevel = true;
    OwnerTimers::Start(*this, kCompleteAfter, [this] {
      // The creature is looked up when the timer fires, since the last ball may have changed or
      // removed it by then. Saving comes before Completed, so whoever handles that event finds the
      // damage already stored.
      if (VoxelObjectComponent* creature = Creature()) creature->SaveVoxelData();
      MessageBusStatic::Bus().Send(GameEvents::Completed{SaveData::Progression::Load().CurrentLevel});
    });
  }
  return v;
}

}  // namespace tb
