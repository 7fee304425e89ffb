#pragma once
// The player of the cube runner: a cube that slides forward along the level's spline by
// itself at a constant speed, steered around the spline's axis by the finger's drag just as
// the tube rider is. It carries a number, shown on its label, and its model's size follows
// that number through a fixed exponential rule. The AI cubes it meets decide the meeting and
// call Grow when they are absorbed; the player cube has no contact handling of its own.
//
// Rig: TubeFollower sits on the spline and is pushed along it; its first child, the rotator,
// carries the cube's angle as its local z rotation; the cube is held _offset below the
// rotator (opposite its up).

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"
#include "render/TextLabel.h"
#include "render/VirtualCamera.h"

namespace tb {

class Collider;
class GameManager;

class CubeController : public Component {
 public:
  TB_COMPONENT(CubeController)

  /// The live player cube; empty once it is destroyed.
  static Handle<CubeController> Instance() { return _instance; }

  LayerMask TubeLayer;                 ///< kept for the templates; the game doesn't read it
  Handle<SplineComponent> TubeSpline;  ///< replaced by the level's spline on load
  Handle<Transform> TubeFollower;      ///< its first child is the rotator
  Handle<VirtualCamera> SplineCamera;
  Handle<Transform> PlayerModel;       ///< the visible cube, scaled with the number
  Handle<TextLabel> NumberText;        ///< may be empty: the number is kept all the same
  int StartSize = 50;
  Vec2 RotationLimits{-85.0f, 85.0f};  ///< degrees around the spline, x lower, y upper
  float ForwardSpeed = 10.0f;          ///< units per second; the AI cubes pace themselves on it
  float SideSpeed = 100.0f;            ///< degrees per screen width of drag
  float BaseOffset = 3.0f;             ///< the cube's distance from the follower

  void VisitFields(FieldVisitor& v) override;

  /// The player cube behind `collider` (through its attached body, else its own object), or
  /// null: how the level's pieces tell the player from the AI cubes and the scenery.
  static CubeController* Of(const Collider& collider);
  /// The model's uniform scale for a number: e^(0.000954568 n) × 0.921182 (50 -> 0.9662,
  /// 1000 -> 2.3928).
  static float CalculateSizeFromNumber(int number);
  /// Absorbs `amount`: the number grows at once, the model and the label follow over 0.2 s.
  void Grow(int amount);
  /// Shows `newNumber` on the label, counting up from `old` over 0.2 s when `tween` is set.
  void SetNumber(int old, int newNumber, bool tween);
  void SetOffset() { _offset = BaseOffset; }
  int GetNumber() const { return _number; }
  /// The cube's percent along `spline` (its projection over the whole spline). Every AI cube
  /// asks it each frame: the answer is kept while the cube and the spline stay where they were.
  float PercentOn(const SplineComponent& spline) const;

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void OnCreate() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnLateUpdate() override;
  void OnDestroyed() override;

  // Read-only views for tests.
  float RawRotation() const { return _splineRotation; }
  Transform* Rotator() const { return _rotator.Get(); }

 private:
  void InputReader();
  void ForwardMovement();
  void LeftRightMovement();
  /// The follower's projection onto TubeSpline over the whole spline; false without either.
  bool ProjectFollower(SplineSample& sample) const;
  void PlaceBelowFollower();

  static Handle<CubeController> _instance;
  mutable KeptProjection _keptPercent;  // the last PercentOn answer

  float _offset = 3.0f;
  Handle<Camera> _cam;
  float _camTilt = 0.0f;
  Handle<Transform> _rotator;
  float _startX = 0.0f, _lastX = 0.0f;
  float _splineRotation = 0.0f;
  int _number = 0;
  Handle<GameManager> _gm;
};

}  // namespace tb
