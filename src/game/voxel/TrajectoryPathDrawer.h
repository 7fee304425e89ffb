#pragma once
// Draws a predicted flight as a textured line: from a start point and velocity it steps the
// flight in fixed steps under gravity, bounces once off the 2D world's bounce layers if
// asked, ends at its stop layers, and writes every n-th step into the line renderer on the
// same object, whose texture scrolls along the line. The line can fade and be switched off.
// Nothing in the game calls it by itself: whoever shows an aim wires it in.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace tb {

class LineRenderer;
class Material;

class TrajectoryPathDrawer : public Component {
 public:
  TB_COMPONENT(TrajectoryPathDrawer)

  bool DoNotUseGravity = false;         ///< a straight line
  int Resolution = 20;                  ///< simulation steps
  int StepMultiplier = 2;               ///< every StepMultiplier-th step becomes a line point
  Vec2 ScrollUV{-10.0f, 0.0f};          ///< texture units per second
  bool Bounce = false;                  ///< allow one bounce
  LayerMask BounceLayers;                ///< none by default
  LayerMask StopLayers;                  ///< none by default
  float BounceVelocityMultiplier = 0.7f;  ///< share of the speed kept after the bounce
  Handle<GameObject> HitPointIndicatorPrefab;
  float HitPointIndicatorSize = 1.0f;   ///< applied once to the marker's scale, when it is made

  void VisitFields(FieldVisitor& v) override;

  /// Switches the line (and the marker, if made) on or off.
  void Activate(bool activate);
  /// Enables the line if needed and tweens its alpha to 0.25 (fade) or 1 over `duration`.
  void FadeColor(bool fade, float duration);
  /// Rebuilds the line from a start point and a start velocity; a disabled line is left alone.
  void DrawPath(Vec3 startPosition, Vec3 velocity);
  /// Hides the marker; for the owner to call when it puts the path away.
  void OnDisable() override;

  void OnCreate() override;
  void OnUpdate() override;

  GameObject* HitPointIndicator() const { return _hitPointIndicator.Get(); }
  LineRenderer* Line() const { return _line.Get(); }

 private:
  void PlaceHitPointIndicator(Vec3 position, bool show);

  Material* _mat = nullptr;  ///< the line's own instance: it belongs to the line renderer
  Handle<LineRenderer> _line;
  Handle<GameObject> _hitPointIndicator;
  std::vector<Vec3> _spheres;  ///< kept for the scenes; nothing fills it
};

}  // namespace tb
