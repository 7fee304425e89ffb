/*
 * Keeps the one installed vibration device and looks up the standard pulse patterns by name.
 */
#include "platform/HapticsDevice.h"

namespace tb {

namespace {
// Built on first use with a silent device, and Install never stores null, so Current can
// dereference it unchecked.
std::unique_ptr<HapticsDevice>& Slot() {
  static std::unique_ptr<HapticsDevice> device = std::make_unique<SilentHaptics>();
  return device;
}
}  // namespace

HapticPreset HapticPreset::Standard(const std::string& name) {
  // Name, intensity, sharpness, pulse length, pulses, gap.
  static const HapticPreset presets[] = {
      {"LightImpact", 0.35f, 0.6f, 0.03f, 1, 0.0f},  {"MediumImpact", 0.6f, 0.5f, 0.045f, 1, 0.0f},
      {"HeavyImpact", 1.0f, 0.3f, 0.07f, 1, 0.0f},   {"SoftImpact", 0.45f, 0.1f, 0.06f, 1, 0.0f},
      {"RigidImpact", 0.7f, 1.0f, 0.025f, 1, 0.0f},  {"Success", 0.6f, 0.7f, 0.05f, 2, 0.12f},
      {"Failure", 0.9f, 0.3f, 0.08f, 3, 0.1f},       {"Selection", 0.25f, 0.9f, 0.02f, 1, 0.0f},
      {"Warning", 0.8f, 0.6f, 0.06f, 2, 0.15f},
  };
  for (const HapticPreset& p : presets) {
    if (p.Name == name) return p;
  }
  // Only the name is set: the rest stays at the struct's defaults, one pulse of 0.04 s at
  // intensity 0.5.
  HapticPreset fallback;
  fallback.Name = name;
  return fallback;
}

HapticsDevice& HapticsDevice::Current() { return *Slot(); }

void HapticsDevice::Install(std::unique_ptr<HapticsDevice> device) {
  // Assigning destroys the previous device, so a reference kept from Current must not outlive this
  // call.
  Slot() = device ? std::move(device) : std::make_unique<SilentHaptics>();
}

}  // namespace tb
