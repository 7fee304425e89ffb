#pragma once
// The start screen's hand that shows how to play: it presses down (the animation flag "Down"
// of FingerAnim), drags right, left and back to the middle, lifts, and does it again, for as
// long as the screen is up.

#include "engine/Animator.h"
#include "engine/Component.h"

namespace tb {

class DragHint : public Component {
 public:
  TB_COMPONENT(DragHint)

  /// How far the hand drags to each side, in canvas units.
  float Sway = 260.0f;
  /// Seconds of one press, drag and lift.
  float Period = 2.6f;
  /// The hand's press animation.
  Handle<Animator> FingerAnim;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnUpdate() override;

  /// The hand's offset from the middle (in units of Sway, -1 to 1) and whether it is pressed,
  /// `t` seconds into a cycle of `period` seconds.
  static float OffsetAt(float t, float period);
  static bool PressedAt(float t, float period);

 private:
  float _time = 0.0f;
  float _restX = 0.0f;  ///< the anchored x of the middle
};

}  // namespace tb
