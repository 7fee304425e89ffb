#pragma once
// The first spline skater: he rides along a spline set in the scene, turned around its axis
// by the drag, from the very first frame. Touching a JumpTrigger object sends him into the
// air, where he glides forward and down, steered by the drag, until he lands on a surface
// tagged Tube; limit triggers change the allowed angle. He takes no part in the game flow:
// no bus, no game state, no events.
//
// Rig: SplineCenter stays on the spline and its local z rotation is his angle around it; he
// hangs Offset below it, opposite its up direction.

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "render/VirtualCamera.h"

namespace tb {

class Rigidbody;

class PlayerController : public Component {
 public:
  TB_COMPONENT(PlayerController)

  LayerMask TubeLayer;                 ///< kept for the scenes; the game doesn't read it
  Handle<VirtualCamera> SplineCamera;  ///< its local pitch and yaw are copied onto SplineCenter
  Handle<VirtualCamera> AirCamera;     ///< off from creation and again on landing
  Handle<Transform> PlayerModel;
  Handle<SplineComponent> Spline;      ///< the spline ridden (no level replaces it)
  Handle<Transform> SplineCenter;
  float Offset = 3.5f;                 ///< his distance from SplineCenter
  bool EnableAirJump = false;          ///< kept for the scenes; the game doesn't read it
  float ForwardSpeed = 10.0f;          ///< units per second along the spline
  float SideSpeed = 100.0f;            ///< degrees per screen width of drag per second
  float AirTurnSpeed = 10.0f;          ///< degrees of yaw per screen width of drag per second
  float AirForwardSpeed = 1.0f;
  float AirDownSpeed = 1.0f;
  Vec2 RotationLimits{-85.0f, 85.0f};  ///< degrees around the spline, x lower, y upper

  /// The frame time that the "per second" of SideSpeed and AirTurnSpeed refers to.
  static constexpr float DragFrameTime = 1.0f / 60.0f;

  void VisitFields(FieldVisitor& v) override;

  void SplineMovement();
  void AirMovement();

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnUpdate() override;
  void OnContactEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;

  bool InAir() const { return _inAir; }
  float CurrentRotation() const { return _currentRot; }

 private:
  void SnapCenter(float distance);
  void PlaceBelowCenter();

  float _startX = 0.0f;
  float _currentRot = 0.0f;
  Handle<Camera> _cam;
  bool _inAir = false;
  Handle<Rigidbody> _rb;
};

}  // namespace tb
