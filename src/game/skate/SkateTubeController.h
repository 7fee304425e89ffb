#pragma once
// The player's rider in the tube. He rides forward along the tube's centre spline by himself,
// faster downhill, and the finger's drag turns him around the tube's axis up its wall within
// the level's limits. He carries a number (a size, a 2048 exponent, or only his board's
// length) that gates, obstacles and rival riders change; touching a fail volume, losing the
// last 2048 step or falling off the rails ends the run, the finish volume completes it.
//
// Rig: TubeFollower sits on the spline and is pushed along it; its first child, the rotator,
// carries the rider's angle as its local z rotation; the rider hangs PlayerOffset below the
// rotator (opposite its up).

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "game/core/CrashCamera.h"
#include "game/core/GameEvents.h"
#include "render/Material.h"
#include "render/MeshRenderer.h"
#include "render/TextLabel.h"
#include "render/VirtualCamera.h"

#include <vector>

namespace tb {

class GameManager;
class GateComponent;
class SkateRailsController;

class SkateTubeController : public Component {
 public:
  TB_COMPONENT(SkateTubeController)

  LayerMask TubeLayer;                  ///< kept for the templates; the game doesn't read it
  Handle<SplineComponent> TubeSpline;   ///< replaced by the level's spline on load
  Handle<Transform> TubeFollower;       ///< its first child is the rotator
  Handle<Transform> PlayerModel;
  Handle<Transform> RagdollModel;
  Handle<VirtualCamera> SplineCamera;
  Handle<Transform> SkateBoard;
  Handle<tb::Animator> Animator;
  Handle<Transform> ModelCharacterRoot;
  bool UseSkaterSize = false;
  bool Use2048 = false;
  Handle<MeshRenderer> PlayerMat, NumberMat, SkateMat, RagPlayerMat, RagNumberMat;
  std::vector<Handle<Material>> PlayerMatList, SkateMatList, NumberMatList;
  std::vector<float> PlayerSizes, SkateSizes;
  Handle<TextLabel> NumberText;
  Vec2 RotationLimits{-80.0f, 80.0f};   ///< degrees around the tube, x lower, y upper
  float ForwardSpeed = 10.0f;           ///< units per second on the level
  float SideSpeed = 100.0f;             ///< degrees per screen width of drag
  float PlayerOffset = 3.5f;            ///< rider's distance from the follower
  float SlopeSpeedMultiplier = 1.1f;    ///< units per second added per degree of descent
  bool VoxelEnding = false;             ///< kept for the templates; the game doesn't read it

  void VisitFields(FieldVisitor& v) override;

  int GetNumber() const { return _number; }
  float GetEndLevelOffset() const { return _endLevelOffset; }
  /// The wanted angle, folded into (-180, 180].
  float GetRotation() const;
  void EnableTubeMovement() { _enabled = true; }

  /// Size mode: the rider's uniform scale for a number (100 -> 0.82198, ~445.55 -> 1).
  static float CalculateSizeFromNumber(int number);
  void SetNumber(int old, int newNumber, bool tween);
  void GrowPlayer(int amount, bool scaleUp);
  void GrowSkate(int amount, bool scaleUp);
  void Handle2048(int amount, bool failIfZero);
  void GrowTest(int number);
  void SetPlayerColor(int nr);

  void HandleGate(Collider& other, GateComponent& comp);
  /// Breaks the rider into his ragdoll once; `fall` throws him up less, `completed` keeps the
  /// Failed event back (the launched rider hitting the creature after the level is won).
  void Fail(bool fall, bool completed);

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void OnCreate() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnLateUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnContactEnter(const Collision& collision) override;
  void OnDestroyed() override;

  // Read-only views for tests and effects.
  bool IsTubeMovementEnabled() const { return _enabled; }
  bool HasFailed() const { return _failed; }
  bool InEndLevelMode() const { return _endLevelMode; }
  float RawRotation() const { return _splineRotation; }
  Transform* Rotator() const { return _rotator.Get(); }

  /// Where `body` (the rider's body as the physics world holds it) lies along `spline`, over
  /// the whole spline. Every AI rider asks it each frame: the answer is kept while the body
  /// and the spline stay where they were.
  float BodyPercentOn(const SplineComponent& spline, Vec3 body) const;

 private:
  mutable KeptProjection _keptPercent;  // the last BodyPercentOn answer
  void HandleLimitTrigger(Collider& other);
  void ResetRotation();
  void PlaceRiderBelowFollower();
  /// After a crash: keeps the tumbling rider and his board in the camera.
  void FollowCrash();
  /// The pointer as a viewport x (0 left edge, 1 right edge).
  /// The follower's projection onto TubeSpline over the whole spline; false without either.
  bool ProjectFollower(SplineSample& sample) const;

  Handle<Camera> _cam;
  float _camTilt = 0.0f;
  Handle<Transform> _rotator;
  float _startX = 0.0f, _lastX = 0.0f;
  float _splineRotation = 0.0f;
  int _number = 0;
  Handle<GameManager> _gm;
  bool _enabled = true;
  bool _failed = false;
  Handle<SkateRailsController> _railsController;
  bool _endLevelMode = false;
  float _endLevelOffset = 0.0f;
  bool _crashFollow = false;  ///< the camera watches the crash until the failure card
  CrashCamera _crashCamera;
};

}  // namespace tb
