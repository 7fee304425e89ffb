#pragma once
// Brings an end screen in when it is first shown, instead of covering the scene in one frame:
// after Delay its dimmer fades up to its own colour and its card grows from small, overshoots
// a little and settles.

#include "engine/Component.h"
#include "engine/Transform.h"
#include "render/ui/Image.h"

namespace tb {

class ScreenIntro : public Component {
 public:
  TB_COMPONENT(ScreenIntro)

  /// The card that grows in.
  Handle<Transform> Card;
  /// The dimmer that fades in.
  Handle<Image> Dim;
  /// Seconds after the screen is shown before it starts coming in.
  float Delay = 0.0f;
  /// Seconds from the start to the settled card.
  float Duration = 0.4f;
  /// The card's scale when it starts growing.
  float StartScale = 0.55f;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
};

}  // namespace tb
