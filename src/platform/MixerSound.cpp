/*
 * Renders every sound description to 16-bit samples in memory and plays them through SDL_mixer.
 * The constructor opens the audio, fixes the channel layout and fills the clip table; the play
 * calls then look clips up by name through Find. When the audio did not open, Find gives null and
 * the stop calls return early, so callers need no check of their own.
 */
#include "platform/MixerSound.h"

#include "engine/Log.h"
#include "engine/SoundSynth.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// Channel 0 is the music's, 1 to 3 the loops'; effects take any of the others.
constexpr int kMusicChannel = 0;
constexpr int kFirstLoopChannel = 1;
// Channels 0 to 3 are kept from automatic choice, which leaves 4 to 15: up to twelve effects at
// once.
constexpr int kReserved = 4;
constexpr int kChannels = 16;
// About 23 ms at 44.1 kHz: short enough that an effect starts with its moment.
constexpr int kChunkFrames = 1024;

// Maps 0..1 onto the mixer's 0..128, clamping first: 0.5 gives 64, and 1.7 gives 128.
int MixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

MixerSound::MixerSound(const std::filesystem::path& soundsDir) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Error("Sound: no audio ({0}); playing without sound", SDL_GetError());
    return;
  }
  // Set apart from _open because the destructor must shut the subsystem down even when the mixer
  // fails to open below.
  _audioStarted = true;
  if (Mix_OpenAudio(SoundSynth::DefaultSampleRate, AUDIO_S16SYS, 2, kChunkFrames) != 0) {
    Log::Error("Sound: the audio device did not open ({0}); playing without sound", Mix_GetError());
    return;
  }
  Uint16 format = 0;
  if (Mix_QuerySpec(&_rate, &format, &_channels) == 0 || format != AUDIO_S16SYS || _channels < 1) {
    Log::Error("Sound: the audio device gave an unusable format; playing without sound");
    Mix_CloseAudio();
    _rate = 0;
    return;
  }
  _open = true;
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kReserved);
  // SDL_mixer calls this from its audio thread, possibly while the clips are still being made; it
  // touches only _channels and the atomic counter.
  Mix_SetPostMix(&MixerSound::CountMixed, this);

  std::vector<ContentError> errors;
  const std::vector<SoundSynth::Description> sounds = SoundSynth::LoadFolder(soundsDir, errors);
  for (const ContentError& e : errors) Log::Error("{0}", e.ToString());
  for (const SoundSynth::Description& sound : sounds) {
    // Made at the device's own rate and layout, so the mixer never converts them.
    const std::vector<float> mono = SoundSynth::Render(sound, _rate);
    // The chunk made below points into this clip's samples, so they must not be resized
    // afterwards. Map entries stay where they are as others are added.
    Clip& clip = _clips[sound.Name];
    clip.Loop = sound.Loop;
    clip.Samples.resize(mono.size() * static_cast<size_t>(_channels));
    for (size_t i = 0; i < mono.size(); ++i) {
      // Scaling by 32767 keeps a full +1.0 inside int16_t. The one mono sample is then repeated
      // for each device channel.
      const auto s = static_cast<int16_t>(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32767.0f));
      for (int c = 0; c < _channels; ++c) clip.Samples[i * static_cast<size_t>(_channels) + static_cast<size_t>(c)] = s;
    }
    clip.Chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip.Samples.data()),
                                   static_cast<Uint32>(clip.Samples.size() * sizeof(int16_t)));
  }
  Log::Info("Sound: {0} sounds made at {1} Hz", _clips.size(), _rate);
}

MixerSound::~MixerSound() {
  if (_open) {
    // Playback stops and the callback, which holds this object, is removed before the chunks and
    // sample buffers go.
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    // The chunks point into our own sample buffers: freeing a chunk leaves those alone.
    for (auto& [name, clip] : _clips) Mix_FreeChunk(clip.Chunk);
    Mix_CloseAudio();
  }
  if (_audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerSound::CountMixed(void* self, uint8_t* /*stream*/, int length) {
  auto* device = static_cast<MixerSound*>(self);
  // Bytes to frames: 4096 bytes of stereo are 4096 / 2 / 2 = 1024 frames.
  device->_framesMixed += length / static_cast<int>(sizeof(int16_t)) / device->_channels;
}

std::vector<std::string> MixerSound::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, clip] : _clips) names.push_back(name);
  return names;
}

MixerSound::Clip* MixerSound::Find(std::string_view name) {
  if (!_open) return nullptr;
  if (auto it = _clips.find(name); it != _clips.end() && it->second.Chunk) return &it->second;
  // Each missing name is remembered, so an effect asked for every frame logs one line only.
  if (std::find(_reported.begin(), _reported.end(), name) == _reported.end()) {
    _reported.emplace_back(name);
    Log::Error("Sound: no sound named {0} in content/sounds", name);
  }
  return nullptr;
}

void MixerSound::Play(std::string_view name) {
  if (_muted) return;  // an effect heard later would come at the wrong moment
  // Channel -1 takes any free unreserved channel; when none is free the effect is dropped.
  if (Clip* clip = Find(name)) Mix_PlayChannel(-1, clip->Chunk, 0);
}

int MixerSound::LoopChannel(const std::string& name) {
  // A loop holds its channel from its first start until StopLoop, so a fourth name at once finds
  // none.
  if (auto it = _loopChannels.find(name); it != _loopChannels.end()) return it->second;
  for (int c = kFirstLoopChannel; c < kReserved; ++c) {
    const bool taken = std::any_of(_loopChannels.begin(), _loopChannels.end(), [&](const auto& e) { return e.second == c; });
    if (!taken) return _loopChannels[name] = c;
  }
  Log::Error("Sound: no channel left for the loop {0}", name);
  return -1;
}

void MixerSound::StartLoop(std::string_view name) {
  Clip* clip = Find(name);
  if (!clip) return;
  const int channel = LoopChannel(std::string(name));
  // Starting a loop that already plays leaves it running instead of jumping back to its beginning.
  if (channel < 0 || Mix_Playing(channel)) return;
  Mix_PlayChannel(channel, clip->Chunk, -1);
}

void MixerSound::StopLoop(std::string_view name) {
  if (!_open) return;
  if (auto it = _loopChannels.find(name); it != _loopChannels.end()) {
    Mix_HaltChannel(it->second);
    _loopChannels.erase(it);
  }
}

void MixerSound::PlayMusic(std::string_view name, float volume) {
  Clip* clip = Find(name);
  if (!clip) return;
  // Set before the check below, so asking for the music already playing changes its volume without
  // restarting it.
  Mix_Volume(kMusicChannel, MixVolume(volume));
  if (_music == name && Mix_Playing(kMusicChannel)) return;
  _music = std::string(name);
  Mix_PlayChannel(kMusicChannel, clip->Chunk, -1);
}

void MixerSound::StopMusic() {
  if (!_open) return;
  Mix_HaltChannel(kMusicChannel);
  _music.clear();
}

void MixerSound::SetMuted(bool muted) {
  _muted = muted;
  // Only the master volume drops: loops and music run on unheard and come back in place, and ones
  // started while muted become audible then.
  if (_open) Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

}  // namespace tb
