/*
 * Finds one device that can rumble when constructed, holds it until destruction, and turns each
 * preset into a single SDL rumble call. At most one of the two handles is set, and Play does
 * nothing when neither is.
 */
#include "platform/SdlHaptics.h"

#include "engine/Log.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace tb {

SdlHaptics::SdlHaptics() {
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) return;
  _started = true;
  // Stops at the first device that passes all three steps; one that opens but cannot rumble is
  // closed again at once.
  for (int i = 0; i < SDL_NumHaptics() && !_haptic; ++i) {
    SDL_Haptic* h = SDL_HapticOpen(i);
    if (h && SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
      _haptic = h;
      Log::Info("Haptics: {0}", SDL_HapticName(i) ? SDL_HapticName(i) : "force feedback device");
    } else if (h) {
      SDL_HapticClose(h);
    }
  }
  // Skipped entirely when a haptic device was found, since Play would prefer that one anyway.
  for (int i = 0; i < SDL_NumJoysticks() && !_haptic && !_controller; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* c = SDL_GameControllerOpen(i);
    if (c && SDL_GameControllerHasRumble(c) == SDL_TRUE) {
      _controller = c;
      Log::Info("Haptics: {0}", SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "game controller");
    } else if (c) {
      SDL_GameControllerClose(c);
    }
  }
}

SdlHaptics::~SdlHaptics() {
  if (_haptic) SDL_HapticClose(_haptic);
  if (_controller) SDL_GameControllerClose(_controller);
  if (_started) SDL_QuitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER);
}

void SdlHaptics::Play(const HapticPreset& preset) {
  if (!Present()) return;
  const float amplitude = std::clamp(preset.Amplitude, 0.0f, 1.0f);
  // At least 1 ms, so a tiny duration does not truncate to zero.
  const Uint32 ms = static_cast<Uint32>(std::max(1.0f, preset.Duration * 1000.0f));
  if (_haptic) {
    SDL_HapticRumblePlay(_haptic, amplitude, ms);
  } else {
    // The low-frequency motor gives the soft part, the high-frequency one the sharp part.
    const float sharp = std::clamp(preset.Sharpness, 0.0f, 1.0f);
    const auto level = [](float v) { return static_cast<Uint16>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); };
    // Amplitude 0.8 with sharpness 0.25 splits into 0.6 low and 0.2 high: levels 39321 and 13107.
    SDL_GameControllerRumble(_controller, level(amplitude * (1.0f - sharp)), level(amplitude * sharp), ms);
  }
}

}  // namespace tb
