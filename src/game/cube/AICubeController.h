#pragma once
// An opponent of the cube runner. It rides the player's spline on its own follower rig,
// drifts around the spline's axis toward random target angles and keeps near the player by
// rubber-banding: ahead it slows down, well behind it rides a little faster than the player.
// It carries a random number from its start range, sized by the player's rule. Touching the
// player cube, it is absorbed when the player's model is at least as big as its own; any
// other meeting (a bigger AI touching the player, two AI cubes) gives it a fading burst of speed.

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"
#include "render/TextLabel.h"

namespace tb {

class CubeController;
class GameManager;

class AICubeController : public Component {
 public:
  TB_COMPONENT(AICubeController)

  LayerMask TubeLayer;                 ///< kept for the templates; the game doesn't read it
  Handle<SplineComponent> TubeSpline;  ///< replaced by the level's spline on load
  Handle<Transform> TubeFollower;      ///< its first child is the rotator
  bool RandomColor = false;            ///< colour the model from ColorGradient on the first frame
  Gradient ColorGradient;
  Handle<Transform> PlayerModel;       ///< the visible cube
  Handle<TextLabel> NumberText;        ///< may be empty
  Vec2 RotationLimits{-85.0f, 85.0f};  ///< range of the random target angles, degrees
  float DefaultForwardSpeed = 10.0f;   ///< speed when level with the player; the size of a burst
  float SideSpeed = 100.0f;            ///< degrees per second toward the target angle
  float BaseOffset = 3.0f;
  Vec2 StartSizeRange{0.5f, 3.0f};     ///< start number in hundreds: ceil(random in range × 100)

  void VisitFields(FieldVisitor& v) override;

  /// Shows the number on the label, if there is one.
  void SetNumber();
  void SetOffset() { _offset = BaseOffset; }
  /// The AI's percent along the spline minus the player's; positive when the AI is ahead
  /// (0 without a player or a spline).
  float DistanceToPlayer() const;
  int GetNumber() const { return _number; }

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnContactEnter(const Collision& collision) override;
  void OnDestroyed() override;

  // Read-only views for tests.
  float ForwardSpeedNow() const { return _forwardSpeed; }
  float SpeedAddition() const { return _speedAddition; }
  float CurrentRotation() const { return _splineRotation; }
  float TargetRotation() const { return _aiRotation; }

 private:
  void InputReader(float dt);
  void RubberBand();
  void ForwardMovement();
  void LeftRightMovement();
  /// Projects the follower onto TubeSpline over the whole spline and puts it there, facing
  /// along the spline; false without a spline or a follower.
  bool SnapFollower(SplineSample& sample);
  Vec3 PositionBelowFollower() const;

  float _forwardSpeed = 0.0f;
  float _offset = 3.0f;
  mutable KeptProjection _ownAlong;  ///< its own place along the track, asked every frame
  Handle<Camera> _cam;
  float _camTilt = 0.0f;
  Handle<Transform> _rotator;
  float _startX = 0.0f, _lastX = 0.0f;
  float _splineRotation = 0.0f;
  float _aiRotation = 0.0f;
  float _speedAddition = 0.0f;
  Handle<GameManager> _gm;
  Handle<CubeController> _player;
  int _number = 0;
};

}  // namespace tb
