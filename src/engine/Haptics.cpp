/*
 * Keeps the installed device in one process-wide pointer, so a replaced device gets none of the
 * presets played afterwards.
 */
#include "engine/Haptics.h"

namespace tb {

namespace {
HapticsDevice* g_device = nullptr;
}  // namespace

void Haptics::SetDevice(HapticsDevice* device) { g_device = device; }
HapticsDevice* Haptics::Device() { return g_device; }
void Haptics::Play(const HapticPreset& preset) {
  if (g_device) g_device->Play(preset);
}

}  // namespace tb
