#pragma once
// Where the autopilot slides the rider while he aims at the creature at the end of a voxel
// level. The launch point slides with the rider's sideways offset and turns three degrees a
// unit, so the offset picks the line of the shot (the launcher's search then finds the top of
// the creature along that line). The planner takes the line through the cut plane with the
// most of the creature still standing beyond it, since a hit that empties the plane drops
// that whole part; when every plane has fired it aims at the middle of what is left.

#include "engine/Handle.h"
#include "engine/Math.h"

#include <optional>

namespace tb {

class SkateLauncher;
class World;

class VoxelAimPlanner {
 public:
  /// The offsets the drag can reach (the rider's limits give about ±4 units).
  float MaxOffset = 3.8f;

  /// The offset to hold while the scene's launcher aims; none when nothing is being aimed.
  std::optional<float> WantedOffset(const World& world);

  /// The offset x that points the launch point at `target` (in the launcher's frame, x to the
  /// right, z ahead): the point at x, turned 3x degrees, must pass through it.
  static float OffsetToward(Vec3 launchPoint, Vec3 target, float maxOffset);

 private:
  /// The point to aim at, in world space, chosen once per aim (the creature only loses parts
  /// after the shot).
  std::optional<Vec3> ChooseTarget(const SkateLauncher& launcher) const;

  Handle<SkateLauncher> _aimedBy;
  Vec3 _target{0.0f};
};

}  // namespace tb
