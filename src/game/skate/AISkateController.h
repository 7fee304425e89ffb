#pragma once
// A rival rider. He rides his spline on the same follower-and-rotator rig as the player,
// steers toward random angles around the tube and keeps pace with the player: slower when
// ahead, catching up when behind, and only moving at all while the player is near unless a
// trigger woke him. He carries a number in the player's mode; the player decides what a
// meeting does (absorb, merge, knock off).

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"
#include "render/MeshRenderer.h"
#include "render/TextLabel.h"

namespace tb {

class GameManager;
class GateComponent;
class LimitsTriggerComponent;
class SkateTubeController;

class AISkateController : public Component {
 public:
  TB_COMPONENT(AISkateController)

  Handle<SplineComponent> TubeSpline;  ///< the level's spline when unset
  Handle<Transform> TubeFollower;
  Handle<Transform> PlayerModel;
  Handle<Transform> RagdollModel;
  Handle<MeshRenderer> PlayerMat, NumberMat, SkateMat, RagPlayerMat, RagNumberMat;
  Handle<Transform> SkateBoard;
  Handle<tb::Animator> Animator;
  Handle<Transform> ModelCharacterRoot;
  Vec2 StartSizeRange{1.0f, 1.0f};     ///< size mode: start number = ceil(random in range × 100)
  int StartSize = 0;                   ///< 2048 mode: start exponent; bonus of the adjust trigger
  Handle<TextLabel> NumberText;
  Vec2 RotationLimits{-80.0f, 80.0f};
  bool ConstantForwardSpeed = false;
  float DefaultForwardSpeed = 8.0f;
  float SideSpeed = 100.0f;            ///< degrees per second toward the target angle
  float PlayerOffset = 3.5f;
  float SlopeSpeedMultiplier = 0.4f;
  bool FixedRotation = false;
  float RotationAngle = 0.0f;
  float ActivationDistance = 30.0f;    ///< set to 30 on creation; 30000 once woken; <= 0: off

  void VisitFields(FieldVisitor& v) override;

  int GetNumber() const { return _number; }
  bool IsEnabled() const { return _enabled; }
  void SetNumber();
  void GrowSkate(int amount);
  void SetPlayerColor(int nr);
  /// Knocks the rider off his board: ragdoll and board thrown along `direction`.
  void Fail(Vec3 direction);
  void DestroyAI();
  void HandleGate(Collider& other, GateComponent& comp);

  /// Authoring: snaps the follower and the body onto the tube (twice, so the body uses the
  /// rotator's new angle).
  void PlaceToTube();

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnLateUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnDestroyed() override;

  // Read-only views for tests.
  float CurrentRotation() const { return _splineRotation; }
  float TargetRotation() const { return _aiRotation; }
  float ForwardSpeedNow() const { return _forwardSpeed; }
  float SpeedAddition() const { return _speedAddition; }

 private:
  void TubePlacerEditor();
  bool IsPlaying() const;
  /// Projects the follower onto TubeSpline and puts it there, facing along the spline.
  SplineSample SnapFollowerToSpline();
  Vec3 PositionBelowFollower() const;
  void PlaceBodyBelowFollower();
  void SetRotatorAngle(float degrees);
  void Steer(float dt);
  void HandleLimitTrigger(const LimitsTriggerComponent& limits);
  /// The rails pose: the animator's "Balancing" and the board turned to `boardYaw`.
  void Balance(bool on, float boardYaw);

  float _forwardSpeed = 0.0f;
  float _speedAddition = 0.0f;
  Handle<Transform> _rotator;
  float _splineRotation = 0.0f;
  float _aiRotation = 0.0f;
  Handle<GameManager> _gm;
  bool _enabled = true;
  Handle<SkateTubeController> _player;
  int _number = 0;
};

}  // namespace tb
