/*
 * Keeps the one current sound device, with a silent fallback when none is set.
 */
#include "engine/Sound.h"

namespace tb {

namespace {
NullSoundDevice g_null;
SoundDevice* g_device = nullptr;
}  // namespace

void Sound::SetDevice(SoundDevice* device) { g_device = device; }

SoundDevice& Sound::Device() { return g_device ? *g_device : g_null; }

}  // namespace tb
