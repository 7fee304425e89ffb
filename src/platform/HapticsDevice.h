#pragma once
// The device's vibration, as the game plays it: a preset is a short pattern of pulses. The
// app installs the device it has (SDL rumble); without one, presets play silently.

#include <memory>
#include <string>
#include <vector>

namespace tb {

/// A vibration pattern: `Count` pulses of `Duration` seconds, `Interval` seconds apart.
struct HapticPreset {
  std::string Name;
  float Intensity = 0.5f;  ///< 0..1
  float Sharpness = 0.5f;  ///< 0: a soft low rumble .. 1: a sharp high buzz
  float Duration = 0.04f;
  int Count = 1;
  float Interval = 0.1f;

  /// The standard presets by name ("LightImpact", "MediumImpact", "HeavyImpact", "SoftImpact",
  /// "RigidImpact", "Success", "Failure", "Selection", "Warning"); an unknown name gives a
  /// light single pulse under that name.
  static HapticPreset Standard(const std::string& name);
};

class HapticsDevice {
 public:
  virtual ~HapticsDevice() = default;
  /// Starts playing `preset` (replacing what plays); returns at once.
  virtual void Play(const HapticPreset& preset) = 0;
  /// Advances pulses of a pattern; the app calls it every frame with the real time in seconds.
  virtual void Update(double /*now*/) {}
  /// True when a real device is there to feel it.
  virtual bool Present() const = 0;

  /// The installed device (a silent one until the app installs another).
  static HapticsDevice& Current();
  /// Installs `device` (null: back to the silent one).
  static void Install(std::unique_ptr<HapticsDevice> device);
};

/// Plays nothing; remembers what it was asked to play (tests read it).
class SilentHaptics final : public HapticsDevice {
 public:
  void Play(const HapticPreset& preset) override { Played.push_back(preset.Name); }
  bool Present() const override { return false; }
  std::vector<std::string> Played;
};

}  // namespace tb
