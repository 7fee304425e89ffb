/*
 * Toggle runs the whole switch in one pass: load the stored settings, flip SoundOn, save, mute or
 * unmute, then redraw the label. Call lets it be invoked by name, and OnCreate draws the label
 * from the same saved settings.
 */
#include "game/core/SoundButton.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/SoundSettings.h"
#include "render/ui/UIText.h"

namespace tb {

void SoundButton::VisitFields(FieldVisitor& v) {
  v.Field("Label", Label);
  v.Field("OnText", OnText);
  v.Field("OffText", OffText);
}

bool SoundButton::Call(std::string_view method) {
  if (method != "Toggle") return false;
  Toggle();
  return true;
}

void SoundButton::OnCreate() {
  MessageBusStatic::Bus().Bind<GameEvents::Start>(this, &SoundButton::OnStart);
  ShowState(SaveData::SoundSettings::Load().SoundOn);
}

void SoundButton::OnDestroyed() { MessageBusStatic::Bus().UnBind<GameEvents::Start>(this, &SoundButton::OnStart); }

void SoundButton::Toggle() {
  // Loaded afresh on each click, as the component keeps no copy of the switch that could go stale.
  SaveData::SoundSettings settings = SaveData::SoundSettings::Load();
  settings.SoundOn = !settings.SoundOn;
  SaveData::SoundSettings::Save(settings);
  Sound::SetMuted(!settings.SoundOn);
  Log::Info("Sound {0}", settings.SoundOn ? "on" : "off");
  ShowState(settings.SoundOn);
}

void SoundButton::OnStart(GameEvents::Start) { GetGameObject().SetActive(false); }

void SoundButton::ShowState(bool on) {
  // Without a label only the text is skipped; the switch still works.
  if (UIText* label = Label.Get()) label->SetText(on ? OnText : OffText);
}

}  // namespace tb
