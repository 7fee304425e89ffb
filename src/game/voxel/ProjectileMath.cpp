#include "game/voxel/ProjectileMath.h"

#include "physics/Physics.h"

#include <cmath>

namespace tb {

Vec3 ProjectileMath::ArcLaunchVelocity(Vec3 start, Vec3 end, float a) {
  return ArcLaunchVelocity(start, end, a, Physics::Gravity().y);
}

Vec3 ProjectileMath::ArcLaunchVelocity(Vec3 start, Vec3 end, float a, float gravityY) {
  const float dx = end.x - start.x, dz = end.z - start.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  // Without a horizontal distance, or with the arc bending the wrong way, the horizontal
  // speed would be infinite or imaginary: a velocity of NaNs would send the body nowhere.
  if (d < 1e-5f || !(a < 0.0f) || !(gravityY < 0.0f)) return Vec3(0.0f);
  // Time along the arc is s / h, so y(s) = b·s + g·s² / (2h²): h² = g / (2a) makes that a·s².
  const float h = std::sqrt(gravityY / (2.0f * a));
  const float b = (end.y - start.y) / d - a * d;
  return Vec3(h * dx / d, h * b, h * dz / d);
}

}  // namespace tb
