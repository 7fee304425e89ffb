#pragma once
// Keeps the rider's number readable where he meets a gate: when, on screen, his number label
// would overlap a gate's label, his label rises above it (smoothly, and back down once the
// gate has passed), so both numbers read at the moment they meet.

#include "engine/Camera.h"
#include "engine/ChildLists.h"
#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Transform.h"

#include <optional>
#include <vector>

namespace tb {

class TextLabel;

class LabelClearance : public Component {
 public:
  TB_COMPONENT(LabelClearance)

  /// Pixels kept free between the two labels.
  float Margin = 6.0f;
  /// How fast the label moves to its new height (1/s).
  float Rate = 18.0f;
  /// The most the label rises, in its own heights.
  float MaxRise = 4.0f;

  void VisitFields(FieldVisitor& v) override;
  void OnLateUpdate() override;
  /// After the riders' cameras have followed, before the frame is drawn.
  int ExecutionOrder() const override { return 900; }

  /// The screen rectangle (pixels, y up) that `label` covers when its object is at `position`,
  /// seen by `camera`; empty behind the camera or for an empty text.
  static std::optional<Rect> ScreenRectOf(TextLabel& label, Vec3 position, const Camera& camera);
  static std::optional<Rect> ScreenRectOf(TextLabel& label, Vec3 position, const Camera::ScreenProjection& camera);
  /// How many pixels `rider` must rise so that it clears `gate` (0 when they do not overlap).
  static float RiseToClear(const Rect& rider, const Rect& gate, float margin);

 private:
  ChildLists<TextLabel> _gateLabels;  ///< each gate's labels, gathered once (they are read every frame)
  std::vector<TextLabel*> _found;      ///< one gate's labels now (kept for its room)
  Handle<Transform> _label;  ///< the label moved
  Vec3 _restLocal{0.0f};     ///< its place on the rider
  float _rise = 0.0f;        ///< world units above its place, now
};

}  // namespace tb
