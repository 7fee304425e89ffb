#pragma once
// A camera's optics and the conversions between the screen, the viewport and the world.
// The renderer draws through the main camera; headless code (input, the bot, aiming) uses
// the same conversions. The view looks along the camera's +Z (left-handed).

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Math.h"

namespace tb {

struct Ray {
  Vec3 Origin{0.0f};
  Vec3 Direction{0.0f, 0.0f, 1.0f};  ///< normalised
  Vec3 GetPoint(float distance) const { return Origin + Direction * distance; }
};

class Camera : public Component {
 public:
  TB_COMPONENT(Camera)

  float FieldOfView = 60.0f;  ///< vertical, degrees
  float NearClip = 0.3f;
  float FarClip = 1000.0f;
  bool Orthographic = false;
  float OrthographicSize = 5.0f;  ///< half the view's height in world units
  Color Background{0.5f, 0.7f, 0.9f, 1.0f};
  float Depth = 0.0f;  ///< cameras draw in increasing depth

  void VisitFields(FieldVisitor& v) override;

  /// The active, enabled camera on an object tagged MainCamera (the first in hierarchy
  /// order), or null.
  static Camera* Main();

  /// Width over height of the screen this camera draws on.
  float Aspect() const;
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix() const;

  Vec3 ScreenToViewportPoint(Vec3 pixels) const;
  Vec3 ViewportToScreenPoint(Vec3 viewport) const;
  /// World point to viewport (x, y in 0..1 on screen; z = distance in front of the camera).
  Vec3 WorldToViewportPoint(Vec3 world) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  /// WorldToScreenPoint with the camera's matrices and the screen's size taken once, for the
  /// many points looked at in one frame (the same answers while nothing moves in between).
  struct ScreenProjection {
    Mat4 View{1.0f}, Projection{1.0f};
    float Width = 0.0f, Height = 0.0f;
    Vec3 WorldToScreenPoint(Vec3 world) const;
  };
  ScreenProjection MakeScreenProjection() const;
  /// Viewport point (x, y; z = distance in front of the camera) to world.
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec3 ScreenToWorldPoint(Vec3 pixels) const;
  Ray ViewportPointToRay(Vec2 viewport) const;
  Ray ScreenPointToRay(Vec2 pixels) const;
};

}  // namespace tb
