#pragma once
// The sound device of a window run: SDL_mixer over SDL's audio. At start it synthesizes every
// sound description of the content's sounds folder at the device's rate (nothing is read
// from sound files). Effects share the free channels; each loop and the music keep a
// channel of their own. Without an audio device it says so on one line and stays silent.

#include "engine/Sound.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace tb {

class MixerSound final : public SoundDevice {
 public:
  /// Opens SDL's audio and the mixer, then synthesizes the descriptions under `soundsDir`.
  explicit MixerSound(const std::filesystem::path& soundsDir);
  ~MixerSound() override;
  MixerSound(const MixerSound&) = delete;
  MixerSound& operator=(const MixerSound&) = delete;

  /// True when an audio device is open.
  bool Open() const { return _open; }
  /// The device's sample rate (0 when none is open).
  int SampleRate() const { return _rate; }
  /// Sample frames mixed and handed to the audio device so far: the device's clock.
  int64_t FramesMixed() const { return _framesMixed.load(); }
  /// The names of the sounds made at start, sorted.
  std::vector<std::string> Names() const;

  void Play(std::string_view name) override;
  void StartLoop(std::string_view name) override;
  void StopLoop(std::string_view name) override;
  void PlayMusic(std::string_view name, float volume) override;
  void StopMusic() override;
  void SetMuted(bool muted) override;
  bool Muted() const override { return _muted; }

 private:
  struct Clip {
    std::vector<int16_t> Samples;  // interleaved stereo
    Mix_Chunk* Chunk = nullptr;
    bool Loop = false;
  };
  /// The clip named `name`, or null (reported once per name).
  Clip* Find(std::string_view name);
  /// The loop channel `name` plays on, or -1 when none is free.
  int LoopChannel(const std::string& name);
  static void CountMixed(void* self, uint8_t* stream, int length);

  bool _open = false;
  bool _audioStarted = false;
  bool _muted = false;
  int _rate = 0;
  int _channels = 0;
  std::map<std::string, Clip, std::less<>> _clips;
  std::map<std::string, int, std::less<>> _loopChannels;  // loop name -> its channel
  std::string _music;
  std::vector<std::string> _reported;
  std::atomic<int64_t> _framesMixed{0};
};

}  // namespace tb
