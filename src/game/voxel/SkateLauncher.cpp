/*
 * Aims and fires the shot that ends a skate level, in two phases kept apart by _aiming and _shot.
 * While aiming, an update searches for a spot on the creature from the launch point's present
 * pose, then moves that pose to the rider's new offset and draws the arc from there. _target and
 * _hitPoint carry the search result to the drawing and to the launch, and both pass the same Curve
 * to ProjectileMath, so the markers foretell the flight. Shoot ends the aiming, seats the rider on
 * the launched body and starts the timer that reports the level as completed.
 */
#include "game/voxel/SkateLauncher.h"

#include "engine/ComponentIndex.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/Random.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/skate/FollowPlayerRotation.h"
#include "game/skate/SkateTubeController.h"
#include "game/skate/SpeedLinesComponent.h"
#include "game/voxel/ProjectileMath.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/SavedCreature.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tb {

namespace {

// The aim search: up to this many sphere casts, each tilted further down and a little wider.
constexpr int kSearchCasts = 20;
// Cast i has a radius of 0.25 + 0.1·i and a tilt of 2.5·i degrees, so the last one (i = 19)
// searches with radius 2.15 at 47.5 degrees below the starting direction.
constexpr float kFirstRadius = 0.25f;
constexpr float kRadiusStep = 0.1f;
constexpr float kTiltStep = 2.5f;  // degrees of local pitch per cast
constexpr float kCastDistance = 100.0f;
// Below this change of the rider's offset in a frame the old aim still holds.
constexpr float kStillOffset = 0.01f;
// An offset of 2 turns the launch point by 6 degrees from its starting yaw.
constexpr float kYawPerOffset = 3.0f;  // degrees of launch yaw per unit of sideways offset
// Handed to TrajectoryPredictor::Render, which ignores it; the row's length comes from the
// predictor's marker count and interval.
constexpr float kPredictorDistance = 6.0f;
constexpr float kCompleteAfter = 3.0f;

}  // namespace

void SkateLauncher::VisitFields(FieldVisitor& v) {
  v.Field("EndCam", EndCam);
  v.Field("VoxelLayer", VoxelLayer);
  v.Field("LaunchPoint", LaunchPoint);
  v.Field("TrajectoryPredictor", TrajectoryPredictor);
  v.Field("Curve", Curve);
  v.Field("SideLimits", SideLimits);
  v.Field("ExplosionFXPrefab", ExplosionFXPrefab);
  v.Field("ExplosionFXSize", ExplosionFXSize);
  v.Field("ExplosionDestroyRadius", ExplosionDestroyRadius);
  v.Field("VoxelObjectPosition", VoxelObjectPosition);
  v.Field("VoxelObjects", VoxelObjects);
  v.Field("BulletProxy", BulletProxy);
}

// === Creature ================================================================================

void SkateLauncher::OnCreate() {
  // The autopilot finds the launcher (while it aims) without walking the scene.
  GetWorld().Service<ComponentIndex>().Add(*this);
  if (TrajectoryPredictor) TrajectoryPredictor->HideMarkers();
  InstantiateVoxelObject(false);
}

void SkateLauncher::OnDestroyed() { GetWorld().Service<ComponentIndex>().Remove(*this); }

// Without a VoxelObjectPosition the creature stands at the launcher's own pose. The number is
// taken from the result even when no creature could be placed, because Shoot passes it on to
// whichever creature FindCreature turns up.
void SkateLauncher::InstantiateVoxelObject(bool retry) {
  const Vec3 position = VoxelObjectPosition ? VoxelObjectPosition->Position() : GetTransform().Position();
  const Quat rotation = VoxelObjectPosition ? VoxelObjectPosition->Rotation() : GetTransform().Rotation();
  const SavedCreature placed = SavedCreature::Place(GetWorld(), VoxelObjects, position, rotation, "SkateLauncher", retry);
  _currentEnemyId = placed.EnemyId;
  _creature = placed.Creature;
}

// A creature counts as gone as soon as it or its object is being destroyed, even while the handle
// still resolves, so callers must be ready for null.
VoxelObjectComponent* SkateLauncher::Creature() const {
  VoxelObjectComponent* c = _creature.Get();
  return c && !c->IsDestroying() && !c->GetGameObject().IsDestroying() ? c : nullptr;
}

// Caches what it finds in _creature, so later calls to Creature(), among them those in
// GetHitPoint, see the same one without another walk through the scene.
VoxelObjectComponent* SkateLauncher::FindCreature() {
  if (VoxelObjectComponent* c = Creature()) return c;
  // A creature the level placed itself, not through the templates.
  for (VoxelObjectComponent* c : GetWorld().FindObjectsOfType<VoxelObjectComponent>()) {
    if (c->IsDestroying() || c->GetGameObject().IsDestroying()) continue;
    _creature = c;
    return c;
  }
  return nullptr;
}

// === Aiming ==================================================================================

void SkateLauncher::StartAiming() {
  _player = GetWorld().FindObjectOfType<SkateTubeController>();
  _aiming = true;
  // The yaw is taken before MoveLaunchPoint first turns the point. Each frame's yaw is computed
  // from this base, so the turns don't add up over time.
  _originalYRot = LaunchPoint ? LaunchPoint->EulerAngles().y : 0.0f;
}

void SkateLauncher::OnUpdate() {
  // The order matters: the search uses the pose and the two offsets left by the previous update's
  // move, and the drawing then starts from the freshly moved point.
  FindTarget();
  MoveLaunchPoint();
  DrawTrajectory();
}

void SkateLauncher::FindTarget() {
  if (!_aiming || !LaunchPoint) return;
  Transform& point = *LaunchPoint;
  const Vec3 origin = point.Position();
  Vec3 forward = point.Forward();
  const Vec3 angles = point.LocalEulerAngles();
  const Quat rotation = point.LocalRotation();
  // Offsets of 1.200 and 1.205 differ by 0.005 and keep the aim; 1.20 and 1.25 start a new search.
  // Without a target the search runs however still the rider is.
  if (_target && std::abs(_lastX - _currentX) < kStillOffset) return;

  // One look for the creature per search; its voxel grid answers the casts.
  FindCreature();
  float radius = kFirstRadius;
  bool found = false;
  for (int i = 0; i < kSearchCasts; ++i) {
    Vec3 hitPoint(0.0f);
    Transform* hitObject = nullptr;
    if (GetHitPoint(origin, forward, radius, hitPoint, hitObject)) {
      _target = hitObject;
      _hitPoint = hitPoint;
      found = true;
      break;
    }
    // Every cast starts at the same point; only the direction tilts further down.
    point.SetLocalEulerAngles(Vec3(angles.x + kTiltStep * static_cast<float>(i + 1), angles.y, angles.z));
    // The direction has to be read again after the tilt, or the next cast would repeat the old one
    // with a larger radius.
    forward = point.Forward();
    radius += kRadiusStep;
  }
  // The rotation itself, not its angles read back, so that no rounding is left behind.
  point.SetLocalRotation(rotation);

  // When every cast misses, an earlier target and its hit point stay in force. The random choice
  // steps in just when there is no target at all; if that finds no creature either, the next
  // update searches again.
  if (!found && !_target) {
    SetRandomTarget();
    if (TrajectoryPredictor) TrajectoryPredictor->HideMarkers();
  }
}

void SkateLauncher::MoveLaunchPoint() {
  if (!_aiming || !LaunchPoint) return;
  // With no rider found the offset stays as it was, so the launch point holds its place.
  const float x = _player ? _player->GetEndLevelOffset() : _currentX;
  // The old offset must be saved before it is overwritten, since FindTarget compares the two in
  // the next update.
  _lastX = _currentX;
  _currentX = x;
  Transform& point = *LaunchPoint;
  const Vec3 e = point.EulerAngles();
  // With a starting yaw of 90 and an offset of 2 the point faces 96 degrees. Pitch and roll are
  // passed through unchanged.
  point.SetEulerAngles(Vec3(e.x, x * kYawPerOffset + _originalYRot, e.z));
  const Vec3 local = point.LocalPosition();
  point.SetLocalPosition(Vec3(x, local.y, local.z));
}

void SkateLauncher::DrawTrajectory() {
  if (!_aiming || !LaunchPoint || !TrajectoryPredictor) return;
  const Vec3 start = LaunchPoint->Position();
  // Curve is stored as a positive number and negated here, because ArcLaunchVelocity needs a
  // negative coefficient: the default 0.009 becomes a = -0.009.
  TrajectoryPredictor->Render(start, ProjectileMath::ArcLaunchVelocity(start, _hitPoint, -Curve), kPredictorDistance);
}

// Aims at the middle of a randomly chosen living creature. With none in the scene, _target and
// _hitPoint are left untouched.
void SkateLauncher::SetRandomTarget() {
  std::vector<VoxelObjectComponent*> creatures;
  for (VoxelObjectComponent* c : GetWorld().FindObjectsOfType<VoxelObjectComponent>()) {
    if (!c->IsDestroying() && !c->GetGameObject().IsDestroying()) creatures.push_back(c);
  }
  if (creatures.empty()) return;
  VoxelObjectComponent& creature = *creatures[static_cast<size_t>(Random::Range(0, static_cast<int>(creatures.size())))];
  _target = &creature.GetTransform();
  if (const MeshCollider* shape = creature.GetGameObject().GetComponent<MeshCollider>()) {
    _hitPoint = shape->GetBounds().Center;
    return;
  }
  // A creature without a collider of its own on the root: the middle of its voxels' bounds.
  bool any = false;
  Bounds all;
  for (const MeshCollider* voxel : creature.GetGameObject().GetComponentsInChildren<MeshCollider>()) {
    const Bounds b = voxel->GetBounds();
    // The first box is copied instead of merged, so the initial value of `all` can't stretch the
    // result. Adding the two extreme corners of each later box is enough to enclose it.
    if (!any) {
      all = b;
      any = true;
    } else {
      all.Encapsulate(b.Min());
      all.Encapsulate(b.Max());
    }
  }
  _hitPoint = any ? all.Center : creature.GetTransform().Position();
}

// A living creature answers alone: if its voxels are missed, the physics cast is not tried. That
// cast serves scenes without a known creature. FindTarget reads the two outputs only after a true
// result.
bool SkateLauncher::GetHitPoint(Vec3 position, Vec3 forward, float radius, Vec3& hitPoint, Transform*& hitObject) {
  ++_castCount;
  if (VoxelObjectComponent* creature = Creature()) {
    GameObject* voxel = nullptr;
    if (!creature->SphereCastVoxels(position, forward, radius, kCastDistance, hitPoint, voxel) || !voxel) return false;
    hitObject = &voxel->GetTransform();
    return true;
  }
  const auto hit = Physics::SphereCast(position, radius, forward, kCastDistance, VoxelLayer);
  if (!hit || !hit->Object) return false;
  hitPoint = hit->Point;
  hitObject = &hit->Object->GetTransform();
  return true;
}

// === Launch ==================================================================================

void SkateLauncher::Shoot(Component& rider) {
  if (auto* player = dynamic_cast<SkateTubeController*>(&rider)) {
    Shoot(*player);
  } else {
    Log::Error("SkateLauncher: {} is not a skate rider and cannot be launched", rider.GetGameObject().Name());
  }
}

void SkateLauncher::Shoot(SkateTubeController& player) {
  // The flag is set before any other work, so a repeated trigger can't fire a second body or start
  // a second completion timer.
  if (_shot) return;
  _shot = true;
  World& world = GetWorld();

  if (auto* follow = world.FindObjectOfType<FollowPlayerRotation>()) follow->StopFollowing();
  if (auto* lines = world.FindObjectOfType<SpeedLinesComponent>()) lines->EnableDisable(false);
  if (VoxelObjectComponent* creature = FindCreature()) creature->Activate(_currentEnemyId);

  const Transform& point = LaunchPoint ? *LaunchPoint : GetTransform();
  const Vec3 start = point.Position();
  GameObject* body = nullptr;
  if (BulletProxy) {
    body = &world.Instantiate(*BulletProxy, start, point.Rotation());
  } else {
    Log::Error("SkateLauncher: no launched body to fire");
  }
  // Covers a launch before any search has found a target; _hitPoint would otherwise still be its
  // initial zero vector.
  if (!_target) SetRandomTarget();

  Transform& rider = player.GetTransform();
  if (body) {
    if (Rigidbody* rb = body->GetComponent<Rigidbody>()) {
      rb->SetVelocity(ProjectileMath::ArcLaunchVelocity(start, _hitPoint, -Curve));
    } else {
      Log::Error("SkateLauncher: the launched body {} has no rigid body", body->Name());
    }
    // Parenting comes first, because the zero local position is measured from the launched body
    // and puts the rider at its origin.
    rider.SetParent(&body->GetTransform(), true);
    rider.SetLocalPosition(Vec3(0.0f));
    // The rider's own (kinematic) body would sit inside the launched one and shove it from
    // within. Without it his colliders belong to the launched body: he flies its arc and
    // still hears his own contact with the creature.
    if (Rigidbody* own = rider.GetGameObject().GetComponent<Rigidbody>()) world.Destroy(*own);
  }

  if (TrajectoryPredictor) TrajectoryPredictor->HideMarkers();
  // Stops the three update steps, so DrawTrajectory can't bring back the markers just hidden.
  _aiming = false;
  if (EndCam) EndCam->SetActive(true);

  // The turn begins after 0.3 seconds and lasts 1, so it is over at 1.3 seconds, well before the
  // completion message.
  TweenRotation(rider, Euler(0.0f, 90.0f, 0.0f), 1.0f).SetDelay(0.3f);
  // The timer starts whether or not a body was fired, so a launcher lacking its template still
  // completes the level. The level number is read when the timer runs out, not at the launch.
  OwnerTimers::Start(*this, kCompleteAfter, [] {
    MessageBusStatic::Bus().Send(GameEvents::Completed{SaveData::Progression::Load().CurrentLevel});
  });
}

}  // namespace tb
