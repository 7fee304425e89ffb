#pragma once
// Grinding a pair of rails. A RailsEnter trigger hands the rider here from the tube movement:
// he stands upright, rides the spline at the rails' speed and the drag shifts him sideways.
// His board must keep touching both rails; a rail untouched for 0.04 s (after a 0.15 s grace)
// makes him fall. RailsExit hands him back to the tube.

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "render/VirtualCamera.h"

#include <string_view>

namespace tb {

class GameManager;

class SkateRailsController : public Component {
 public:
  TB_COMPONENT(SkateRailsController)

  Handle<GameObject> RailSparksPrefab;  ///< the spark effect's template
  float RailForwardSpeed = 10.0f;
  float RailSideSpeed = 10.0f;          ///< units per screen width of drag
  bool JumpOnRail = false;              ///< a lost rail stops the rider instead of felling him
  float RailsOffset = 1.0f;
  float SlopeSpeedMultiplier = 0.75f;

  void VisitFields(FieldVisitor& v) override;

  void EnableRailsMovement(SplineComponent* spline, Transform* follower, Transform* playerModel,
                           VirtualCamera* cam, Transform* skateBoard, tb::Animator* anim);
  static bool IsLeftRail(std::string_view name);
  void StartStopRailEffect(Vec3 contactPoint, bool leftRail);
  void HideRailEffect();
  void JumpOffRail(bool rightSide);
  void FallFromRail();

  void OnCreate() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnLateUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnContactEnter(const Collision& collision) override;
  void OnContactStay(const Collision& collision) override;

  // Read-only views for tests and the bot's eyes.
  bool IsRailsMovementEnabled() const { return _enabled; }
  float SideOffset() const { return _railsSideOffset; }
  float LeftTouch() const { return _railLeftTouch; }
  float RightTouch() const { return _railRightTouch; }

 private:
  void SetRailEffect(bool leftRail, Vec3 contactPosition);
  void OnRailContact(const Collision& collision, bool stay);
  void OnLimitTrigger(Collider& other);
  /// Logs which rail was lost, turns the board back and falls (or stops with JumpOnRail).
  void LoseRail(const char* message);
  /// Tweens the board's local yaw (90: crosswise on the rails, 0: along the tube).
  void TurnBoard(float yaw);

  Handle<SplineComponent> _tubeSpline;
  Handle<Transform> _tubeFollower;
  Handle<Transform> _playerModel;
  Handle<VirtualCamera> _splineCamera;
  Handle<Transform> _skateBoard;
  Handle<tb::Animator> _anim;
  Camera* _cam = nullptr;
  float _camTilt = 0.0f;
  Handle<Transform> _rotator;
  Handle<GameObject> _railEFfect_L, _railEFfect_R;
  float _startX = 0.0f, _lastX = 0.0f;
  float _railsSideOffset = 0.0f;
  float _dif = 0.0f;
  float _railLeftTouch = 0.0f, _railRightTouch = 0.0f;
  Handle<GameManager> _gm;
  bool _enabled = false;
  bool _grindHeard = false;  // what the last Grinding event said
};

}  // namespace tb
