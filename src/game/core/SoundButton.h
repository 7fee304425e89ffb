#pragma once
// The start screen's sound switch: a click turns the game's sound off or on again, saves the
// choice at once and shows it on the label. It leaves with the start screen when play starts.

#include "engine/Component.h"
#include "game/core/GameEvents.h"

#include <string>

namespace tb {

class UIText;

class SoundButton : public Component {
 public:
  TB_COMPONENT(SoundButton)

  Handle<UIText> Label;
  std::string OnText = "SOUND ON";
  std::string OffText = "SOUND OFF";

  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;
  void OnCreate() override;
  void OnDestroyed() override;

  /// The click: switches the sound, saves the switch and shows it.
  void Toggle();
  void OnStart(GameEvents::Start e);

 private:
  void ShowState(bool on);
};

}  // namespace tb
