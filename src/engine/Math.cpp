#include "engine/Math.h"

#include <algorithm>
#include <cmath>

namespace tb {

Quat AngleAxis(float degrees, Vec3 axis) {
  const float len = glm::length(axis);
  if (len < 1e-8f) return IdentityQuat();
  return glm::angleAxis(degrees * Deg2Rad, axis / len);
}

Quat Euler(Vec3 d) {
  return AngleAxis(d.y, Axis::Up) * AngleAxis(d.x, Axis::Right) * AngleAxis(d.z, Axis::Forward);
}

float WrapDegrees(float value) {
  float w = std::fmod(value, 360.0f);
  if (w < 0.0f) w += 360.0f;
  // fmod of a tiny negative number can round to exactly 360.
  if (w >= 360.0f) w -= 360.0f;
  return w;
}

Vec3 ToEuler(Quat q) {
  // For R = Ry * Rx * Rz: R[1][2] = -sin x, R[0][2] = sin y cos x, R[2][2] = cos y cos x,
  // R[1][0] = cos x sin z, R[1][1] = cos x cos z (row, column).
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  auto at = [&](int row, int col) { return m[col][row]; };  // GLM is column-major
  const float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
  float x, y, z;
  if (std::abs(sx) > 0.99999f) {
    // Looking straight up or down: y and z turn about the same axis, so put it all in y.
    x = std::asin(sx);
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0.0f;
  } else {
    x = std::asin(sx);
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  }
  return {WrapDegrees(x * Rad2Deg), WrapDegrees(y * Rad2Deg), WrapDegrees(z * Rad2Deg)};
}

Vec3 SafeNormalize(Vec3 v) {
  const float len = glm::length(v);
  return len > 1e-8f ? v / len : Vec3(0.0f);
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  const Vec3 f = SafeNormalize(forward);
  if (f == Vec3(0.0f)) return IdentityQuat();
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Up is parallel to forward: any perpendicular will do, keep it stable.
    r = glm::cross(std::abs(f.y) < 0.9f ? Axis::Up : Axis::Forward, f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;  // columns: the rotated X, Y and Z axes
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

Quat FromToRotation(Vec3 from, Vec3 to) {
  const Vec3 a = SafeNormalize(from), b = SafeNormalize(to);
  if (a == Vec3(0.0f) || b == Vec3(0.0f)) return IdentityQuat();
  const float d = glm::dot(a, b);
  if (d < -0.999999f) {
    Vec3 axis = glm::cross(Axis::Right, a);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(Axis::Up, a);
    return glm::angleAxis(Pi, glm::normalize(axis));
  }
  const Vec3 axis = glm::cross(a, b);
  return glm::normalize(Quat(1.0f + d, axis.x, axis.y, axis.z));
}

float Yaw(Quat q) { return ToEuler(q).y; }

float AngleBetween(Vec3 a, Vec3 b) {
  const Vec3 na = SafeNormalize(a), nb = SafeNormalize(b);
  return std::acos(std::clamp(glm::dot(na, nb), -1.0f, 1.0f)) * Rad2Deg;
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

namespace {
template <typename Key, typename Get>
auto SampleKeys(const std::vector<Key>& keys, float t, Get get) {
  if (t <= keys.front().Time) return get(keys.front());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].Time) {
      const float span = keys[i].Time - keys[i - 1].Time;
      const float u = span > 0.0f ? (t - keys[i - 1].Time) / span : 1.0f;
      return decltype(get(keys[i]))::Mix(get(keys[i - 1]), get(keys[i]), u);
    }
  }
  return get(keys.back());
}
struct Rgb {
  Color c;
  static Rgb Mix(Rgb a, Rgb b, float u) { return {Color::Lerp(a.c, b.c, u)}; }
};
struct Alpha {
  float a;
  static Alpha Mix(Alpha x, Alpha y, float u) { return {x.a + (y.a - x.a) * u}; }
};
}  // namespace

Color Gradient::Evaluate(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  Color out;
  if (!ColorKeys.empty()) out = SampleKeys(ColorKeys, t, [](const ColorKey& k) { return Rgb{k.Value}; }).c;
  out.a = AlphaKeys.empty() ? 1.0f : SampleKeys(AlphaKeys, t, [](const AlphaKey& k) { return Alpha{k.Alpha}; }).a;
  return out;
}

}  // namespace tb
