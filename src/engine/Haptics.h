#pragma once
// Vibration of the device, as the game asks for it. The platform installs a device (SDL's
// rumble in the app); with none installed every call is silent.

namespace tb {

/// One vibration pattern: how strong (0..1), how sharp (0 soft .. 1 crisp) and how long.
struct HapticPreset {
  float Amplitude = 0.5f;
  float Sharpness = 0.5f;
  float Duration = 0.05f;  ///< seconds
  friend bool operator==(const HapticPreset&, const HapticPreset&) = default;
};

class HapticsDevice {
 public:
  virtual ~HapticsDevice() = default;
  /// Plays a pattern; returns at once.
  virtual void Play(const HapticPreset& preset) = 0;
};

class Haptics {
 public:
  /// Installs the device that plays presets (null: none, silent). The caller keeps it alive.
  static void SetDevice(HapticsDevice* device);
  static HapticsDevice* Device();
  /// Plays on the installed device, or does nothing.
  static void Play(const HapticPreset& preset);
  /// The platform's default single vibration.
  static void Vibrate() { Play(HapticPreset{0.8f, 0.5f, 0.25f}); }
};

}  // namespace tb
