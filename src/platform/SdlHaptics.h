#pragma once
// Haptic presets through SDL's rumble: the first force-feedback device, else the first game
// controller that rumbles. With neither, presets play silently and nothing is reported.

#include "engine/Haptics.h"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_haptic.h>

namespace tb {

class SdlHaptics final : public HapticsDevice {
 public:
  /// Opens SDL's haptic and controller systems and the first device that rumbles.
  SdlHaptics();
  ~SdlHaptics() override;
  SdlHaptics(const SdlHaptics&) = delete;
  SdlHaptics& operator=(const SdlHaptics&) = delete;

  void Play(const HapticPreset& preset) override;
  /// True when a device is there to feel it.
  bool Present() const { return _haptic || _controller; }

 private:
  SDL_Haptic* _haptic = nullptr;
  SDL_GameController* _controller = nullptr;
  bool _started = false;
};

}  // namespace tb
