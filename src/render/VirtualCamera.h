#pragma once
// A camera rig: a pose and a field of view that the main camera takes while the rig is live.
// The live rig is the active, enabled rig of the highest priority (of equal ones, the one
// activated last), so the game switches views by activating and deactivating rig objects
// and turns a view through the rig's Transform. The CameraBrain does the driving.

#include "engine/Component.h"
#include "engine/Math.h"

#include <cstdint>

namespace tb {

class VirtualCamera : public Component {
 public:
  TB_COMPONENT(VirtualCamera)

  int Priority = 10;
  float FieldOfView = 60.0f;  ///< vertical, degrees
  /// When set, the rig keeps FollowOffset (in the target's axes) from this transform.
  Handle<Transform> Follow;
  Vec3 FollowOffset{0.0f, 0.0f, 0.0f};
  /// Seconds the rig takes to close most of a gap to its follow point (0: it sticks).
  float FollowDamping = 0.0f;
  /// When set, the rig turns to look at this transform.
  Handle<Transform> LookAt;
  /// Seconds the main camera takes to blend over to this rig when it goes live (0: a cut).
  float BlendTime = 1.0f;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

  /// True while this rig drives the main camera.
  bool IsLive() const;
  /// Moves the rig to its follow point and turns it to its look-at target; `snap` skips the
  /// damping (a rig that has just gone live). Called by the brain every frame.
  void UpdateRig(float deltaTime, bool snap);

 private:
  friend class CameraBrain;
  bool _wasActive = false;
  uint64_t _activation = 0;  // the brain's count when it last saw the rig become active
};

}  // namespace tb
