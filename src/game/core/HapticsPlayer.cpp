/*
 * Turns static calls, and calls by method name, into device haptics. Both routes end in
 * PlayPreset, which resolves the shared handle to the player created last and picks one of its
 * presets. Calls made before a player exists, or after that player is destroyed, do nothing; an
 * older player still alive does not take over.
 */
#include "game/core/HapticsPlayer.h"

namespace tb {

Handle<HapticsPlayer> HapticsPlayer::_instance;

void HapticsPlayer::VisitFields(FieldVisitor& v) {
  v.Field("HapticsEnabled", HapticsEnabled);
  v.Field("LightImpact", LightImpact);
  v.Field("MediumImpact", MediumImpact);
  v.Field("HeavyImpact", HeavyImpact);
  v.Field("SoftImpact", SoftImpact);
  v.Field("RigidImpact", RigidImpact);
  v.Field("Success", Success);
  v.Field("Failure", Failure);
  v.Field("Selection", Selection);
  v.Field("Warning", Warning);
}

// True means the name is in the table, not that anything played: PlayPreset may still stay silent.
// Names must match exactly, case included.
bool HapticsPlayer::Call(std::string_view method) {
  static constexpr struct {
    std::string_view Name;
    void (*Play)();
  } kCalls[] = {
      {"PlayLightImpact", &PlayLightImpact}, {"PlayMediumImpact", &PlayMediumImpact},
      {"PlayHeavyImpact", &PlayHeavyImpact}, {"PlaySoftImpact", &PlaySoftImpact},
      {"PlayRigidImpact", &PlayRigidImpact}, {"PlaySuccess", &PlaySuccess},
      {"PlayFailure", &PlayFailure},         {"PlaySelection", &PlaySelection},
      {"PlayWarning", &PlayWarning},
  };
  for (const auto& c : kCalls) {
    if (c.Name == method) {
      c.Play();
      return true;
    }
  }
  return false;
}

// The newest player wins, whatever was there before.
void HapticsPlayer::OnCreate() { _instance = Handle<HapticsPlayer>(this); }

// The member pointer is applied only once a live player is found, so the static Play methods need
// no object of their own.
void HapticsPlayer::PlayPreset(Preset HapticsPlayer::*preset) {
  HapticsPlayer* player = _instance.Get();
  if (!player || !player->HapticsEnabled) return;
  const Preset& p = player->*preset;
  // Amplitude 0.8 with Duration left at 0 counts as unset and never reaches the device.
  if (!p.IsSet()) return;
  Haptics::Play(p.ToDevicePreset());
}

void HapticsPlayer::PlayLightImpact() { PlayPreset(&HapticsPlayer::LightImpact); }
void HapticsPlayer::PlayMediumImpact() { PlayPreset(&HapticsPlayer::MediumImpact); }
void HapticsPlayer::PlayHeavyImpact() { PlayPreset(&HapticsPlayer::HeavyImpact); }
void HapticsPlayer::PlaySoftImpact() { PlayPreset(&HapticsPlayer::SoftImpact); }
void HapticsPlayer::PlayRigidImpact() { PlayPreset(&HapticsPlayer::RigidImpact); }
void HapticsPlayer::PlaySuccess() { PlayPreset(&HapticsPlayer::Success); }
void HapticsPlayer::PlayFailure() { PlayPreset(&HapticsPlayer::Failure); }
void HapticsPlayer::PlaySelection() { PlayPreset(&HapticsPlayer::Selection); }
void HapticsPlayer::PlayWarning() { PlayPreset(&HapticsPlayer::Warning); }

}  // namespace tb
