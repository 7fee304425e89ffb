#pragma once
// The following camera after a crash: instead of stopping where the rider fell, the rig slides
// on along the track after the tumbling rider and his flying board, turns to look at them, and
// backs off as they fly apart, so both stay in frame until the failure card comes.

#include "engine/Math.h"

namespace tb {

class SplineComponent;
class Transform;

class CrashCamera {
 public:
  /// How fast the rig catches up with the crash along the track (1/s).
  float FollowRate = 4.0f;
  /// How fast the camera turns toward the crash (1/s).
  float TurnRate = 5.0f;
  /// Units the camera backs off per unit that rider and board are apart across the track,
  /// beyond SpreadSlack.
  float PullBack = 0.9f;
  float SpreadSlack = 3.0f;
  /// The farthest the camera backs off, in units.
  float MaxPullBack = 14.0f;

  /// Remembers where the camera sits on its rig when the crash begins.
  void Begin(const Transform& camera);
  /// One late frame: moves `follower` (the rig the camera hangs on) along `track` to behind
  /// the one of `rider` and `board` that is further back, and turns `camera` toward the
  /// middle of the two.
  void Follow(Transform& follower, Transform& camera, const SplineComponent& track, Vec3 rider, Vec3 board, float dt);

  /// The point the camera keeps in the middle: halfway between rider and board.
  static Vec3 Focus(Vec3 rider, Vec3 board) { return (rider + board) * 0.5f; }

 private:
  bool _begun = false;
  Vec3 _cameraLocal{0.0f};  ///< the camera's place on its rig when the crash began
};

}  // namespace tb
