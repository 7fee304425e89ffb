#pragma once
// The voxel ending of a skate level. On creation it puts the saved creature into the scene
// (a dead one is skipped once). From the aim trigger on, the launch point slides and turns
// with the rider's sideways offset, a search along it picks a spot on the creature, and the
// predicted flight shows as a row of markers. At the launch trigger it fires a launched body
// along the arc at that spot with the rider seated on it, switches to the end camera, and
// completes the level three seconds later. The body's impact behaviour does the damage and
// reads this launcher's explosion tables.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Transform.h"
#include "game/core/LaunchEnding.h"

#include <vector>

namespace tb {

class SkateTubeController;
class TrajectoryPredictor;
class VoxelObjectComponent;

class SkateLauncher : public Component, public LaunchEnding {
 public:
  TB_COMPONENT(SkateLauncher)

  Handle<GameObject> EndCam;                      ///< camera rig switched on at the launch
  LayerMask VoxelLayer;                           ///< the creature's voxels; the aim search hits only these
  Handle<Transform> LaunchPoint;                  ///< where the body starts; slides and turns while aiming
  Handle<tb::TrajectoryPredictor> TrajectoryPredictor;
  float Curve = 0.009f;                           ///< the arc's quadratic coefficient is -Curve
  Vec2 SideLimits{-2.5f, 2.5f};                   ///< kept for the templates; the game doesn't read it
  Handle<GameObject> ExplosionFXPrefab;           ///< effect spawned at the impact
  std::vector<float> ExplosionFXSize;             ///< effect scale by the rider's number
  std::vector<float> ExplosionDestroyRadius;      ///< impact radius by the rider's number
  Handle<Transform> VoxelObjectPosition;          ///< where the creature is put
  std::vector<Handle<GameObject>> VoxelObjects;   ///< creature templates, in creature order
  Handle<GameObject> BulletProxy;                 ///< the launched body (carries a rigid body)

  void VisitFields(FieldVisitor& v) override;
  /// Hides the markers and puts the saved creature into the scene.
  void OnCreate() override;
  void OnDestroyed() override;
  /// While aiming: FindTarget, MoveLaunchPoint, DrawTrajectory.
  void OnUpdate() override;

  void StartAiming() override;
  /// Fires `rider` when it is the skate rider; any other component is refused with an error.
  void Shoot(Component& rider) override;
  /// Fires the launched body with `player` seated on it; only the first call acts.
  void Shoot(SkateTubeController& player);

  // Read-only views for tests and the bot.
  bool IsAiming() const { return _aiming; }
  bool HasShot() const { return _shot; }
  Transform* Target() const { return _target.Get(); }
  Vec3 HitPoint() const { return _hitPoint; }
  int CurrentEnemyId() const { return _currentEnemyId; }
  /// The creature this launcher put into the scene (or found there), if any.
  VoxelObjectComponent* Creature() const;
  /// Sphere casts made by the aim search so far.
  int CastCount() const { return _castCount; }

 private:
  void InstantiateVoxelObject(bool retry);
  void FindTarget();
  void MoveLaunchPoint();
  void DrawTrajectory();
  void SetRandomTarget();
  bool GetHitPoint(Vec3 position, Vec3 forward, float radius, Vec3& hitPoint, Transform*& hitObject);
  VoxelObjectComponent* FindCreature();

  bool _aiming = false;
  Handle<Transform> _target;
  Vec3 _hitPoint{0.0f};
  Handle<SkateTubeController> _player;
  bool _shot = false;
  float _originalYRot = 0.0f;
  int _currentEnemyId = 0;
  float _lastX = 0.0f, _currentX = 0.0f;
  Handle<VoxelObjectComponent> _creature;
  int _castCount = 0;
};

}  // namespace tb
