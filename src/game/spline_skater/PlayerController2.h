#pragma once
// The spline skater: a skateboarder who rides along the level's spline by himself while the
// finger's drag turns him around the spline's axis (or, on a flat track, shifts him across
// it). Dragging past the allowed angle, or shifting past the track's edge, hops him off the
// track; he glides, steered by the drag, until he lands on a surface tagged Tube. Limit
// triggers put him on a pair of rails and take him off again; a bar left untouched for a
// quarter of a second throws him off. Gates lengthen or shorten his board, a Fail volume
// fails the run and the Finish volume completes it.
//
// Unlike the tube rider he moves in the frame update, with the frame's delta time.
//
// Rig: TubeFollower stays on the spline; its first child, the rotator, carries his angle
// as its local z rotation; he is held PlayerOffset from the follower, opposite the rotator's up.

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"
#include "render/VirtualCamera.h"

#include <functional>
#include <string_view>

namespace tb {

class GameManager;

class PlayerController2 : public Component {
 public:
  TB_COMPONENT(PlayerController2)

  LayerMask TubeLayer;                  ///< kept for the templates; the game doesn't read it
  Handle<SplineComponent> TubeSpline;   ///< replaced by the level's spline on load
  Handle<Transform> TubeFollower;       ///< its first child is the rotator
  Handle<Transform> PlayerModel;
  Handle<VirtualCamera> SplineCamera;   ///< on the track and on rails
  Handle<VirtualCamera> AirCamera;      ///< in the air; off from creation
  Handle<Transform> SkateBoard;
  Handle<Animator> _anim;               ///< receives "Balancing" (the field's name in the templates)
  float ForwardSpeed = 10.0f;           ///< units per second along the track
  float SideSpeed = 1000.0f;            ///< degrees (or units of shift) per screen width of drag
  float PlayerOffset = 3.5f;            ///< skater's distance from the follower
  bool LeftRightMovement = false;       ///< flat track: the drag shifts him sideways
  float LeftRightSplineWidth = 5.0f;    ///< width of the flat track
  float AirTurnSpeed = 10.0f;           ///< degrees of yaw per screen width of drag in the air
  float AirForwardSpeed = 1.0f;         ///< glide speed, units per second
  float AirDownSpeed = 1.0f;            ///< sink speed, units per second
  float RailSideSpeed = 10.0f;          ///< sideways shift on rails per screen width of drag per second
  float RailForwardSpeed = 10.0f;       ///< units per second on rails
  bool JumpOnRail = false;              ///< a lost rail hops him to that side instead of a fall
  Vec2 RotationLimits{-85.0f, 85.0f};   ///< degrees around the spline, x lower, y upper

  /// Seconds a bar may go untouched on the rails before he is thrown off.
  static constexpr float RailTouchWindow = 0.25f;
  /// How far ahead of now the bars count as touched on getting onto the rails.
  static constexpr float RailGracePeriod = 0.15f;
  /// A fall cannot land sooner than this.
  static constexpr float FallLandingDelay = 0.2f;
  /// The hop: seconds, height, forward and sideways reach.
  static constexpr float HopTime = 0.35f;
  static constexpr float HopUp = 4.0f;
  static constexpr float HopSide = 2.0f;
  /// Past this share of the track's width the flat-track skater is over the edge.
  static constexpr float EdgeShare = 0.53f;
  /// The frame time that RailSideSpeed's "per second" refers to (see RailsMovement).
  static constexpr float RailDragFrameTime = 1.0f / 60.0f;

  void VisitFields(FieldVisitor& v) override;

  /// Starts a hop to the right (true) or left (false) of the track.
  void Jump(bool right);
  /// Starts a glide from where he is.
  void Fall();
  /// The rail bookkeeping: marks the left (or right) bar as touched now.
  void SetRailTouchTime(bool isLeft);
  /// A rail whose name, in lower case, ends with "l" is the left bar.
  static bool IsLeftRail(std::string_view name);

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  void RailsMovement();
  void AirMovement();
  void SplineMovement();

  void OnCreate() override;
  void OnUpdate() override;
  void OnLateUpdate() override;
  void OnContactEnter(const Collision& collision) override;
  void OnContactStay(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;
  void OnDestroyed() override;

  // Read-only views for tests, the bot and the hop preview.
  bool InAir() const { return _jump; }
  bool AirControlEnabled() const { return _airControlEnabled; }
  bool OnRails() const { return _rails; }
  float SplineRotation() const { return _splineRotation; }
  float SplineLeftRight() const { return _splineLeftRight; }
  float RailsSideOffset() const { return _railsSideOffset; }
  float RailLeftTouch() const { return _railLeftTouch; }
  float RailRightTouch() const { return _railRightTouch; }
  Transform* Rotator() const { return _rotator.Get(); }
  /// Where a hop to that side starts its glide (the end of the hop's move), or nothing
  /// without a follower or spline.
  bool HopEnd(bool right, Vec3& end, Vec3& forward) const;
  /// HopEnd of both sides from one projection: ends[0] the left, ends[1] the right; the
  /// glide's forward is the same for both.
  bool HopEnds(Vec3 (&ends)[2], Vec3& forward) const;

 private:
  bool ProjectFollower(SplineSample& sample) const;
  void PlaceSkater(float offset);
  void SwitchCameras(bool air);
  void LeaveRails(bool left);
  void HandleLimitTrigger(Collider& other);
  void HandleGate(Collider& other);
  void TurnBoard(float yaw, std::function<void()> onComplete = {});
  void SendEnd(bool completed);

  Handle<Camera> _cam;
  float _camTilt = 0.0f;
  float _startX = 0.0f, _lastX = 0.0f;
  float _splineRotation = 0.0f;
  float _splineLeftRight = 0.0f;
  Handle<Transform> _rotator;
  bool _jump = false;
  bool _airControlEnabled = false;
  bool _rails = false;
  bool _grindHeard = false;  // what the last Grinding event said
  float _railsSideOffset = 0.0f;
  float _railLeftTouch = 0.0f, _railRightTouch = 0.0f;
  float _fallTime = 0.0f;
  Handle<GameManager> _gm;
  bool _ended = false;  ///< Failed or Completed was sent: the run is over
};

}  // namespace tb
