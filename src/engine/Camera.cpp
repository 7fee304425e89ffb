/*
 * Converts points between world, viewport and screen space, and builds the view and projection
 * matrices on demand from the transform, the lens fields and the world's screen size. Viewport x
 * and y run from 0 to 1 across the picture, screen ones are scaled by its size, and z passes
 * through as depth along the view axis. World to viewport goes through the matrices, but the way
 * back is computed directly from the field of view or orthographic size, so a change to one path
 * must be matched in the other.
 */
#include "engine/Camera.h"

#include "engine/GameObject.h"
#include "engine/World.h"

#include <glm/gtc/matrix_transform.hpp>

namespace tb {

void Camera::VisitFields(FieldVisitor& v) {
  v.Field("FieldOfView", FieldOfView);
  v.Field("NearClip", NearClip);
  v.Field("FarClip", FarClip);
  v.Field("Orthographic", Orthographic);
  v.Field("OrthographicSize", OrthographicSize);
  v.Field("Background", Background);
  v.Field("Depth", Depth);
}

Camera* Camera::Main() {
  if (!World::HasCurrent()) return nullptr;
  Camera* found = nullptr;
  // A tagged object without an enabled camera does not end the search, since the callback asks to
  // go on until one is found.
  World::Current().WalkActive([&](GameObject& o) {
    if (o.CompareTag("MainCamera")) {
      if (Camera* c = o.GetComponent<Camera>(); c && c->Enabled()) found = c;
    }
    return found == nullptr;
  });
  return found;
}

float Camera::Aspect() const {
  const ScreenState& s = GetWorld().GetScreen();
  // A screen of zero height gives 1 rather than a division by zero.
  return s.Height > 0 ? static_cast<float>(s.Width) / static_cast<float>(s.Height) : 1.0f;
}

Mat4 Camera::ViewMatrix() const {
  const Transform& t = GetTransform();
  // Scale does not belong in a view: rebuild from position and rotation only.
  const Mat4 world = glm::translate(Mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  return glm::inverse(world);
}

Mat4 Camera::ProjectionMatrix() const {
  const float aspect = Aspect();
  if (Orthographic) {
    // OrthographicSize is half the visible height: 5 at aspect 2 shows 20 by 10 units.
    const float h = OrthographicSize, w = h * aspect;
    return glm::orthoLH_NO(-w, w, -h, h, NearClip, FarClip);
  }
  return glm::perspectiveLH_NO(FieldOfView * Deg2Rad, aspect, NearClip, FarClip);
}

Vec3 Camera::ScreenToViewportPoint(Vec3 p) const {
  const ScreenState& s = GetWorld().GetScreen();
  return {p.x / static_cast<float>(s.Width), p.y / static_cast<float>(s.Height), p.z};
}

Vec3 Camera::ViewportToScreenPoint(Vec3 v) const {
  const ScreenState& s = GetWorld().GetScreen();
  return {v.x * static_cast<float>(s.Width), v.y * static_cast<float>(s.Height), v.z};
}

namespace {
Vec3 ToViewport(const Mat4& viewMatrix, const Mat4& projection, Vec3 world) {
  const Vec4 view = viewMatrix * Vec4(world, 1.0f);
  const Vec4 clip = projection * view;
  // Keeps the division finite for a point in the camera's plane. Behind a perspective camera w
  // stays negative, which mirrors x and y, so callers must check for z below 0.
  const float w = std::abs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, view.z};
}
}  // namespace

Vec3 Camera::WorldToViewportPoint(Vec3 world) const { return ToViewport(ViewMatrix(), ProjectionMatrix(), world); }

Vec3 Camera::WorldToScreenPoint(Vec3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

// A snapshot: later camera moves or screen resizes do not reach it, and projecting many points
// saves rebuilding the matrices for each.
Camera::ScreenProjection Camera::MakeScreenProjection() const {
  const ScreenState& s = GetWorld().GetScreen();
  return {ViewMatrix(), ProjectionMatrix(), static_cast<float>(s.Width), static_cast<float>(s.Height)};
}

Vec3 Camera::ScreenProjection::WorldToScreenPoint(Vec3 world) const {
  const Vec3 v = ToViewport(View, Projection, world);
  return {v.x * Width, v.y * Height, v.z};
}

Ray Camera::ViewportPointToRay(Vec2 v) const {
  const Transform& t = GetTransform();
  const float nx = v.x * 2.0f - 1.0f, ny = v.y * 2.0f - 1.0f;
  Ray ray;
  if (Orthographic) {
    const float h = OrthographicSize, w = h * Aspect();
    // Orthographic rays are parallel, so the viewport point shifts the origin instead of the
    // direction.
    ray.Origin = t.Position() + t.Right() * (nx * w) + t.Up() * (ny * h) + t.Forward() * NearClip;
    ray.Direction = t.Forward();
    return ray;
  }
  const float tanHalf = std::tan(FieldOfView * Deg2Rad * 0.5f);
  const Vec3 local(nx * tanHalf * Aspect(), ny * tanHalf, 1.0f);
  ray.Direction = glm::normalize(t.Rotation() * local);
  ray.Origin = t.Position() + ray.Direction * (NearClip / glm::length(local));
  return ray;
}

Ray Camera::ScreenPointToRay(Vec2 pixels) const {
  const Vec3 v = ScreenToViewportPoint(Vec3(pixels, 0.0f));
  return ViewportPointToRay(Vec2(v));
}

Vec3 Camera::ViewportToWorldPoint(Vec3 v) const {
  const Transform& t = GetTransform();
  const float nx = v.x * 2.0f - 1.0f, ny = v.y * 2.0f - 1.0f;
  if (Orthographic) {
    const float h = OrthographicSize, w = h * Aspect();
    return t.Position() + t.Right() * (nx * w) + t.Up() * (ny * h) + t.Forward() * v.z;
  }
  const float tanHalf = std::tan(FieldOfView * Deg2Rad * 0.5f);
  // z is the depth along the view axis, as WorldToViewportPoint gives it.
  const Vec3 local(nx * tanHalf * Aspect() * v.z, ny * tanHalf * v.z, v.z);
  return t.Position() + t.Rotation() * local;
}

// The z of `pixels` is the depth wanted; at 0 a perspective camera returns its own position for
// every pixel.
Vec3 Camera::ScreenToWorldPoint(Vec3 pixels) const { return ViewportToWorldPoint(ScreenToViewportPoint(pixels)); }

}  // namespace tb
