#pragma once
// The game's sounds are written as parameters, not recorded: a sound description (one JSON
// file in content/sounds/) lists voices (an oscillator or noise, a pitch sweep, an envelope,
// filters, an optional run of notes), and the synthesizer turns it into samples. The game
// does so at start-up and the synth tool does the same to write WAV files for listening, so
// both always hear the same sound.
//
//   {"Volume": 0.8, "Loop": false, "Length": 0.3,
//    "Voices": [{"Wave": "square", "Frequency": 660, "EndFrequency": 990, "Length": 0.3,
//                "Envelope": {"Attack": 0.005, "Decay": 0.08, "Sustain": 0.5, "Release": 0.1},
//                "LowPass": 4000, "Notes": [0, 4, 7, null, 12], "NoteLength": 0.06}]}

#include "engine/ContentError.h"
#include "engine/ContentJson.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tb {

class SoundSynth {
 public:
  static constexpr int DefaultSampleRate = 44100;
  /// A mix louder than this is scaled down to it, so that no sample ever clips.
  static constexpr float Headroom = 0.98f;

  enum class Wave { Sine, Square, Triangle, Saw, Noise };

  /// Loudness over one note (or the whole voice without notes): a rise over Attack, a fall to
  /// Sustain over Decay, then Sustain until the last Release seconds fall to silence.
  struct Envelope {
    float Attack = 0.005f;  ///< seconds
    float Decay = 0.05f;    ///< seconds
    float Sustain = 0.7f;   ///< level 0..1
    float Release = 0.05f;  ///< seconds
    /// The level at `t` seconds into a note of `length` seconds, in 0..1.
    float At(float t, float length) const;
  };

  /// A slow sine wobble: of the pitch (Depth in semitones) or of the loudness (Depth 0..1).
  struct Wobble {
    float Rate = 0.0f;   ///< Hz; 0: none
    float Depth = 0.0f;
  };

  struct Voice {
    Wave Shape = Wave::Sine;
    float Start = 0.0f;          ///< seconds into the sound
    float Length = 0.2f;         ///< seconds
    float Frequency = 440.0f;    ///< Hz; for noise, how often a new value is drawn (0: every sample)
    float EndFrequency = 0.0f;   ///< Hz reached at the voice's end (0: no sweep); the sweep is exponential
    float Duty = 0.5f;           ///< the high part of a square wave, 0.05..0.95
    float Gain = 0.5f;
    Envelope Env;
    float LowPass = 0.0f;        ///< cut-off in Hz (0: none)
    float HighPass = 0.0f;       ///< cut-off in Hz (0: none)
    Wobble Vibrato;
    Wobble Tremolo;
    /// Semitones above Frequency, one note each NoteLength, repeated over Length; a rest where
    /// a note is missing. Empty: one note as long as the voice. Each note has its own envelope.
    std::vector<std::optional<float>> Notes;
    float NoteLength = 0.125f;   ///< seconds
    uint32_t Seed = 1;           ///< of the noise: the same seed, the same noise
  };

  struct Description {
    std::string Name;            ///< the file's name without .json: how the game asks for it
    float Volume = 1.0f;
    /// A loop repeats seamlessly: what rings past Length wraps around to its start.
    bool Loop = false;
    float Length = 0.0f;         ///< seconds; 0: until the last voice ends
    std::vector<Voice> Voices;

    /// Seconds of samples Render makes.
    float Duration() const;
  };

  /// Reads a description; errors name `errors.File`, the JSON path and what was expected.
  /// Nothing when a fatal error was found (recoverable ones keep a default).
  static std::optional<Description> Parse(const Json& json, const std::string& name, const ContentErrorSink& errors);
  /// Reads the description file `file` (named after the file).
  static std::optional<Description> LoadFile(const std::filesystem::path& file, std::vector<ContentError>& errors);
  /// Every description under `dir` (content/sounds), sorted by name; bad files are left out
  /// and reported in `errors`.
  static std::vector<Description> LoadFolder(const std::filesystem::path& dir, std::vector<ContentError>& errors);

  /// The sound as mono samples in [-Headroom, Headroom] at `sampleRate`. The same
  /// description always gives the same samples.
  static std::vector<float> Render(const Description& sound, int sampleRate = DefaultSampleRate);

  /// The name of `wave` as descriptions write it ("square").
  static const char* WaveName(Wave wave);
};

}  // namespace tb
