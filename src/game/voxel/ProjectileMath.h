#pragma once
// The projectile toolkit's arc: the launch velocity that sends a body under gravity along a
// parabola from one point through another. The skate launcher and the marble cannon aim
// with it, and the trajectory predictor draws the same flight.

#include "engine/Math.h"

namespace tb {

class ProjectileMath {
 public:
  /// The velocity at `start` that flies the parabola y(s) = a·s² + b·s over the horizontal
  /// distance s and passes through `end`, under the current physics gravity. `a` must be
  /// negative (the arc bends down); a smaller |a| gives a flatter, faster shot.
  static Vec3 ArcLaunchVelocity(Vec3 start, Vec3 end, float a);
  /// The same under a given vertical gravity `gravityY` (negative pulls down). Returns zero
  /// when no such arc exists: `end` straight above or below `start`, or `a` and the gravity
  /// not both negative.
  static Vec3 ArcLaunchVelocity(Vec3 start, Vec3 end, float a, float gravityY);
};

}  // namespace tb
