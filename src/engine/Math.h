#pragma once
// Vectors, rotations and colours of the game world.
//
// Axes: Y up, Z forward, X right (left-handed). Euler angles are in degrees and are applied
// Z first, then X, then Y, so Euler(x, y, z) = Ry(y) * Rx(x) * Rz(z). A positive x tilts the
// forward axis downward; a positive y turns it to the right; a positive z rolls the right
// axis upward. The rotation formulas are GLM's; handedness only matters to the camera.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace tb {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

constexpr float Pi = 3.14159265358979323846f;
constexpr float Deg2Rad = Pi / 180.0f;
constexpr float Rad2Deg = 180.0f / Pi;

namespace Axis {
inline constexpr Vec3 Right{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Up{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 Forward{0.0f, 0.0f, 1.0f};
}  // namespace Axis

/// The identity rotation.
inline Quat IdentityQuat() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

/// Rotation of `degrees` about `axis` (need not be normalised; a zero axis gives identity).
Quat AngleAxis(float degrees, Vec3 axis);

/// Rotation from euler angles in degrees (applied Z, then X, then Y).
Quat Euler(Vec3 degrees);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

/// Euler angles in degrees of `q`, each in [0, 360). Euler(ToEuler(q)) == q up to sign.
Vec3 ToEuler(Quat q);

/// Rotation whose forward (+Z) is `forward` and whose up (+Y) lies in the plane of
/// `forward` and `up`. A zero forward gives identity; an up parallel to forward picks
/// a stable perpendicular.
Quat LookRotation(Vec3 forward, Vec3 up = Axis::Up);

/// Shortest rotation taking direction `from` onto direction `to`.
Quat FromToRotation(Vec3 from, Vec3 to);

/// Heading of `q` in degrees in [0, 360): its euler y.
float Yaw(Quat q);

/// Normalises `v`; a (near) zero vector stays zero instead of becoming NaN.
Vec3 SafeNormalize(Vec3 v);

/// Angle in degrees between two directions, in [0, 180].
float AngleBetween(Vec3 a, Vec3 b);

/// `value` wrapped into [0, 360).
float WrapDegrees(float value);

/// Linear interpolation, t clamped to [0, 1].
inline float Lerp(float a, float b, float t) { return a + (b - a) * glm::clamp(t, 0.0f, 1.0f); }
inline float InverseLerp(float a, float b, float v) {
  return a == b ? 0.0f : glm::clamp((v - a) / (b - a), 0.0f, 1.0f);
}

/// An RGBA colour with components in [0, 1].
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  friend constexpr bool operator==(const Color&, const Color&) = default;
  static Color Lerp(const Color& x, const Color& y, float t);
  Vec4 ToVec4() const { return {r, g, b, a}; }
};

/// A colour gradient: colour keys and alpha keys at times in [0, 1], blended linearly.
struct Gradient {
  struct ColorKey {
    float Time = 0.0f;
    Color Value;
    friend bool operator==(const ColorKey&, const ColorKey&) = default;
  };
  struct AlphaKey {
    float Time = 0.0f;
    float Alpha = 1.0f;
    friend bool operator==(const AlphaKey&, const AlphaKey&) = default;
  };
  std::vector<ColorKey> ColorKeys;
  std::vector<AlphaKey> AlphaKeys;

  /// The colour at `t` (clamped to [0, 1]); white when there are no keys.
  Color Evaluate(float t) const;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

}  // namespace tb
