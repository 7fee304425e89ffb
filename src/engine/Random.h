#pragma once
// Random numbers for the game. One generator for the process; tests fix the seed.

#include "engine/Math.h"

#include <cstdint>

namespace tb {

class Random {
 public:
  /// Restarts the sequence from `seed`.
  static void SetSeed(uint32_t seed);
  /// A float in [min, max] (inclusive; min when max < min).
  static float Range(float min, float max);
  /// An int in [min, max) (exclusive of max; min when max <= min).
  static int Range(int min, int max);
  /// A float in [0, 1].
  static float Value();
  /// A point uniform in the box from `min` to `max`. The coordinates are drawn z first, then
  /// y, then x, the order the game has always drawn them in, so that a seed gives the same
  /// points whichever compiler built the game (the browser build's and the desktop's).
  static Vec3 InBox(Vec3 min, Vec3 max);
  /// A point inside (or on) the sphere of radius 1, uniformly spread.
  static Vec3 InsideUnitSphere();
  /// A direction of length 1, uniformly spread.
  static Vec3 OnUnitSphere();
};

}  // namespace tb
