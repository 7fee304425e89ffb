#pragma once
// Private to the physics layer: conversions between the game's math types and Bullet's.

#include "engine/Math.h"

#include <LinearMath/btTransform.h>

namespace tb::detail {

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 ToVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform MakeTransform(Vec3 position, Quat rotation) { return btTransform(ToBt(rotation), ToBt(position)); }

/// True when two poses differ by less than `epsilon` in position and in rotation.
inline bool NearlyEqual(const btTransform& a, const btTransform& b, float epsilon = 1e-5f) {
  if ((a.getOrigin() - b.getOrigin()).length2() > epsilon * epsilon) return false;
  const btMatrix3x3& ma = a.getBasis();
  const btMatrix3x3& mb = b.getBasis();
  for (int r = 0; r < 3; ++r) {
    if ((ma[r] - mb[r]).length2() > epsilon * epsilon) return false;
  }
  return true;
}

inline bool IsIdentity(const btTransform& t) { return NearlyEqual(t, btTransform::getIdentity(), 1e-6f); }

}  // namespace tb::detail
