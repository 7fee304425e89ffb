#pragma once
// Nine haptic presets set up in the scene, played by static calls from anywhere, silenced
// together by HapticsEnabled. The game manager switches the master switch off on its first
// frame, so the game's cues are silent unless something switches them on again.

#include "engine/Component.h"
#include "engine/Haptics.h"

namespace tb {

class HapticsPlayer : public Component {
 public:
  TB_COMPONENT(HapticsPlayer)

  /// One preset as the scene sets it. A preset with no duration or no strength is unset.
  struct Preset {
    float Amplitude = 0.0f;  ///< 0..1
    float Sharpness = 0.5f;  ///< 0 soft .. 1 crisp
    float Duration = 0.0f;   ///< seconds
    bool IsSet() const { return Amplitude > 0.0f && Duration > 0.0f; }
    HapticPreset ToDevicePreset() const { return {Amplitude, Sharpness, Duration}; }
    void VisitFields(FieldVisitor& v) {
      v.Field("Amplitude", Amplitude);
      v.Field("Sharpness", Sharpness);
      v.Field("Duration", Duration);
    }
  };

  bool HapticsEnabled = false;
  Preset LightImpact;
  Preset MediumImpact;
  Preset HeavyImpact;
  Preset SoftImpact;
  Preset RigidImpact;
  Preset Success;
  Preset Failure;
  Preset Selection;
  Preset Warning;

  /// The player created last; empty once it is destroyed.
  static Handle<HapticsPlayer> Instance() { return _instance; }

  static void PlayLightImpact();
  static void PlayMediumImpact();
  static void PlayHeavyImpact();
  static void PlaySoftImpact();
  static void PlayRigidImpact();
  static void PlaySuccess();
  static void PlayFailure();
  static void PlaySelection();
  static void PlayWarning();

  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;
  void OnCreate() override;

 private:
  /// Plays `preset` of the live player, when there is one, it is enabled and the preset is set.
  static void PlayPreset(Preset HapticsPlayer::*preset);

  static Handle<HapticsPlayer> _instance;
};

}  // namespace tb
