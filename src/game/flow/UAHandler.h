#pragma once
// The hand cursor of the game's videos and tutorials: a screen image that follows the finger,
// optionally shown only while the finger is down, pressing down (the animation flag "Down"
// of FingerAnim) while the finger is on the glass.

#include "engine/Animator.h"
#include "engine/Component.h"
#include "render/ui/Image.h"

namespace tb {

class UAHandler : public Component {
 public:
  TB_COMPONENT(UAHandler)

  Handle<Image> MouseCursorHandImage;
  /// The hand's press animation; its flag "Down" follows the finger.
  Handle<Animator> FingerAnim;
  bool ShowCursorOnlyWhenPressing = false;

  void VisitFields(FieldVisitor& v) override;
  void OnFirstFrame() override;
  void OnUpdate() override;
  /// After the finger's screen position is known and before the canvas lays out.
  int ExecutionOrder() const override { return 500; }

 private:
  void MoveHandToPointer();
};

}  // namespace tb
