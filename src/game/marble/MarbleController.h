#pragma once
// The player of the marble runner: a ball that rolls forward along the level's spline by
// itself at a constant speed, turned up the track's wall by the finger's drag. Marbles it
// touches join its group (MarbleComponent) and the magnet pulls them along; a marble gate of
// positive value passed by the player adds one marble next to him; limit triggers change the
// angle the drag may reach. At the finish the player stops and hands his own ball, and one
// second later every collected marble, to the cannon.
//
// Rig: TubeFollower sits on the spline and is pushed along it; its first child, the rotator,
// carries the ball's angle as its local z rotation; the ball is held PlayerOffset below the
// rotator (opposite its up).

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"
#include "render/VirtualCamera.h"

namespace tb {

class GameManager;

class MarbleController : public Component {
 public:
  TB_COMPONENT(MarbleController)

  /// The live controller; empty once it is destroyed.
  static Handle<MarbleController> Instance() { return _instance; }

  LayerMask TubeLayer;                 ///< kept for the templates; the controller doesn't read it
  Handle<SplineComponent> TubeSpline;  ///< replaced by the level's spline on load
  Handle<Transform> TubeFollower;      ///< its first child is the rotator
  Handle<VirtualCamera> SplineCamera;
  Handle<Transform> PlayerModel;       ///< the visible ball; its colour is the first ball's
  bool Merge = false;                  ///< marbles of one merge index merge
  Vec2 RotationLimits{-85.0f, 85.0f};  ///< degrees around the spline, x lower, y upper
  float ForwardSpeed = 10.0f;          ///< units per second along the spline
  float SideSpeed = 1000.0f;           ///< degrees per screen width of drag
  float PlayerOffset = 3.0f;           ///< the ball's distance from the follower

  void VisitFields(FieldVisitor& v) override;

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void OnCreate() override;
  void OnUpdate() override;
  void OnPhysicsStep() override;
  void OnLateUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnDestroyed() override;

  // Read-only views for tests and the autopilot.
  float RawRotation() const { return _splineRotation; }
  Transform* Rotator() const { return _rotator.Get(); }
  bool Finished() const { return _finished; }
  /// The collected marbles have been handed to the cannon.
  bool HandedOver() const { return _handedOver; }

 private:
  void InputReader();
  void ForwardMovement();
  void LeftRightMovement();
  void Finish();
  void HandOverMarbles();
  /// The follower's projection onto TubeSpline over the whole spline; false without either.
  bool ProjectFollower(SplineSample& sample) const;
  void PlaceBelowFollower();
  Color PlayerColor() const;

  static Handle<MarbleController> _instance;

  Handle<Camera> _cam;
  float _camTilt = 0.0f;
  Handle<Transform> _rotator;
  float _startX = 0.0f, _lastX = 0.0f;
  float _splineRotation = 0.0f;
  Handle<GameManager> _gm;
  bool _finished = false;
  bool _handedOver = false;
};

}  // namespace tb
