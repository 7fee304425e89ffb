#pragma once
// The cannon at the end of a marble level. At the finish the marble player hands it his own
// ball and then every collected marble; the cannon then takes over the view and lets the
// player fire them, one by one, at the voxel creature: the finger touches the creature on the
// screen, the barrel turns toward that spot and the predicted arc shows; releasing fires the
// front ball there on the launcher's arc. Balls made of merged marbles are bigger and break a
// wider hole. Two seconds after the last ball the creature's damage is saved and the level is
// completed.

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Transform.h"
#include "physics/RaycastHit.h"
#include "render/VirtualCamera.h"

#include <deque>
#include <optional>

namespace tb {

class TrajectoryPredictor;
class VoxelObjectComponent;

class CannonController : public Component {
 public:
  TB_COMPONENT(CannonController)

  /// One ball in the cannon: the merge level of the marble it was and that marble's colour.
  struct BallData {
    int MergeIndex = 0;
    tb::Color Color{1.0f, 1.0f, 1.0f, 1.0f};  ///< carried with the ball; the shot doesn't use it
  };

  Handle<VirtualCamera> CannonCam;      ///< switched on when the cannon takes over
  Handle<Transform> LaunchPoint;        ///< where the balls start
  Handle<Transform> CannonRotator;      ///< the barrel: its forward turns along the shot
  Handle<tb::TrajectoryPredictor> TrajectoryPredictor;
  float Curve = 0.009f;                 ///< balls fly the arc of coefficient -Curve
  bool ContinuousShooting = false;      ///< holding fires every ShootDelay seconds instead of a release
  float ShootDelay = 0.1f;
  LayerMask VoxelLayer;                 ///< the creature's voxels, for the aiming ray

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;
  void OnUpdate() override;

  /// Appends a ball to the back of the queue.
  void AddBall(int mergeIndex, Color color);
  /// Starts shooting: state Shooting, the creature's health shows, the cannon's view takes over.
  void ActivateCannon();
  /// The creature's voxel under the pointer (a ray from the main camera, at most 100 units).
  std::optional<RaycastHit> GetHitPoint() const;

  // Read-only views for tests, the summary and the autopilot.
  const std::deque<BallData>& Balls() const { return _balls; }
  bool IsAiming() const { return _aiming; }
  bool EndOfLevel() const { return _endOfLevel; }
  bool IsActive() const { return _activated; }
  /// Shooting, with balls left, and nobody aiming: only a touch on the creature goes on (the
  /// cannon has no other way to the end of the level).
  bool AwaitsTouch() const;
  /// Balls handed to the cannon so far, and fired so far.
  int Received() const { return _received; }
  int Fired() const { return _fired; }
  /// The creature the cannon fights (the scene's voxel target), if any.
  VoxelObjectComponent* Creature() const;

 private:
  Vec3 ShootBall(const RaycastHit& hit);
  void Aim(const RaycastHit& hit);
  void PointBarrel(Vec3 velocity);

  Handle<VirtualCamera> _followCam;
  Handle<Camera> _cam;
  std::deque<BallData> _balls;
  bool _aiming = false;
  bool _endOfLevel = false;
  bool _activated = false;
  float _shootTimer = 0.0f;
  int _fired = 0;
  int _received = 0;
};

}  // namespace tb
