#pragma once
// Sound effects, loops and music, as the game asks for them by name (the names of the sound
// descriptions in content/sounds/). The platform installs a device (SDL_mixer in a window
// run); with none installed, as in headless runs and pictures, the null device takes every
// call and nothing is heard.

#include <string>
#include <string_view>

namespace tb {

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  /// Plays the effect once, over whatever else sounds; returns at once.
  virtual void Play(std::string_view name) = 0;
  /// Starts the looping sound (again from its start only when it is not sounding already).
  virtual void StartLoop(std::string_view name) = 0;
  /// Stops the looping sound; nothing when it is not sounding.
  virtual void StopLoop(std::string_view name) = 0;
  /// Plays `name` as the music loop at `volume` (0..1); the same music already playing only
  /// takes the new volume, so a scene reload does not restart it.
  virtual void PlayMusic(std::string_view name, float volume) = 0;
  virtual void StopMusic() = 0;
  /// Silences everything (loops and music go on unheard) or lets it be heard again.
  virtual void SetMuted(bool muted) = 0;
  virtual bool Muted() const = 0;
};

/// Takes every call and makes no sound.
class NullSoundDevice final : public SoundDevice {
 public:
  void Play(std::string_view) override {}
  void StartLoop(std::string_view) override {}
  void StopLoop(std::string_view) override {}
  void PlayMusic(std::string_view, float) override {}
  void StopMusic() override {}
  void SetMuted(bool muted) override { _muted = muted; }
  bool Muted() const override { return _muted; }

 private:
  bool _muted = false;
};

class Sound {
 public:
  /// Installs the device that makes the sound (null: the null device). The caller keeps it
  /// alive until it installs another.
  static void SetDevice(SoundDevice* device);
  /// The installed device, never null.
  static SoundDevice& Device();

  static void Play(std::string_view name) { Device().Play(name); }
  static void StartLoop(std::string_view name) { Device().StartLoop(name); }
  static void StopLoop(std::string_view name) { Device().StopLoop(name); }
  static void PlayMusic(std::string_view name, float volume) { Device().PlayMusic(name, volume); }
  static void StopMusic() { Device().StopMusic(); }
  static void SetMuted(bool muted) { Device().SetMuted(muted); }
  static bool Muted() { return Device().Muted(); }
};

}  // namespace tb
