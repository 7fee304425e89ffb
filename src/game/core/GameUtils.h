#pragma once
// Helpers the riders share: the angle fold every limit test uses, copying the live model's
// pose onto its ragdoll before the fall, and what the tube and the rails movement both do
// (read the finger, ask whether play is on, turn the following camera).

#include "engine/Handle.h"
#include "engine/Math.h"

namespace tb {

class Camera;
class GameManager;
class Transform;

struct GameUtils {
  /// An angle above 180 degrees has 360 taken off it; nothing else changes (350 -> -10,
  /// 180 stays 180, -200 stays -200).
  static float FoldAngle(float degrees);
  /// Copies local position and rotation from `reference` to `ragdoll`, then pairs their
  /// children by index and recurses; a child without a counterpart is skipped.
  static void ConfigureRagdollPosition(Transform& reference, Transform& ragdoll);

  /// The pointer's x as a viewport x (0 at the left edge, 1 at the right) through `cam`, or
  /// against the screen's width without a camera.
  static float PointerViewportX(const Camera* cam);
  /// The game manager (`known`, or the current instance for a rider made before it) reads
  /// Playing.
  static bool IsPlaying(const Handle<GameManager>& known);
  /// The drag reader of the riders that turn round their track: a press at viewport x `x`
  /// re-reads the rotator's angle; while held, the angle grows by the finger's movement since
  /// the last accepted position times `sideSpeed`, and a move whose folded angle leaves
  /// `limits` is refused, leaving `lastX` where the finger crossed (so finger and angle never
  /// drift apart). Returns whether the angle changed.
  static bool ReadTurningDrag(float x, const Transform* rotator, Vec2 limits, float sideSpeed, float& splineRotation,
                              float& lastX, float& startX);
  /// The following camera looks along the follower, pitched down by `tilt` degrees.
  static void FollowWithCamera(Transform& camera, const Transform& follower, float tilt);
};

}  // namespace tb
