#pragma once
// The hand cursor of the game's videos and tutorials: a screen image that follows the finger,
// optionally shown only while the finger is down.

#include "engine/Component.h"
#include "render/ui/Image.h"

namespace tb {

class UAHandler : public Component {
 public:
  TB_COMPONENT(UAHandler)

  Handle<Image> MouseCursorHandImage;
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
