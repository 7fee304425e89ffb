/*
 * Reads sound descriptions from JSON and renders them to float samples. Loading turns a file into
 * text and then JSON, and Parse fills a Description over its defaults: a wrong value is reported
 * and skipped, while a wrong overall shape loses the sound. Render lets each voice add itself to
 * one shared mix of doubles, then applies the volume and turns the whole down if it is too loud.
 * Oscillator phase, noise and filter memory live inside one voice's rendering, so a voice's
 * samples must be computed in order, and equal input repeats its result.
 */
#include "engine/SoundSynth.h"

#include "engine/ContentPaths.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tb {

// === Envelope =================================================================================

float SoundSynth::Envelope::At(float t, float length) const {
  // The note covers t from 0 up to, but not including, length. Leaving early for an empty note
  // also keeps the release division below away from zero.
  if (t < 0.0f || t >= length || length <= 0.0f) return 0.0f;
  float level = Sustain;
  if (t < Attack) {
    level = t / Attack;
  } else if (t < Attack + Decay) {
    // This branch is reached only when Decay is above 0, so the division holds. With Attack 0.1,
    // Decay 0.2 and Sustain 0.5, t = 0.2 gives 1 - 0.5 * 0.1 / 0.2 = 0.75.
    level = 1.0f - (1.0f - Sustain) * (t - Attack) / Decay;
  }
  // The release takes the last seconds of the note from wherever the level stands then.
  const float releaseStart = std::max(0.0f, length - Release);
  if (t >= releaseStart && Release > 0.0f) {
    // Works out the level at the moment the release begins, which may fall within the attack or
    // decay. With length 0.2, Attack 0.3 and Release 0.1 the release starts at 0.1 with level
    // 0.33; at t = 0.15 half of that is left, about 0.17, although the attack alone would have
    // reached 0.5.
    const float atRelease = releaseStart < Attack ? releaseStart / std::max(Attack, 1e-6f)
                            : releaseStart < Attack + Decay ? 1.0f - (1.0f - Sustain) * (releaseStart - Attack) / Decay
                                                            : Sustain;
    level = std::min(level, atRelease) * (1.0f - (t - releaseStart) / (length - releaseStart));
  }
  return std::clamp(level, 0.0f, 1.0f);
}

float SoundSynth::Description::Duration() const {
  // A given Length wins even over longer voices, which are then cut off, or wrapped round in a
  // loop. Without it the last voice to end decides: 0 + 0.3 and 0.2 + 0.4 give 0.6.
  if (Length > 0.0f) return Length;
  float end = 0.0f;
  for (const Voice& v : Voices) end = std::max(end, v.Start + v.Length);
  return end;
}

// ReadVoice matches a file's "Wave" against these strings, so changing one changes what the files
// may say.
const char* SoundSynth::WaveName(Wave wave) {
  switch (wave) {
    case Wave::Sine: return "sine";
    case Wave::Square: return "square";
    case Wave::Triangle: return "triangle";
    case Wave::Saw: return "saw";
    case Wave::Noise: return "noise";
  }
  return "sine";
}

// === Reading descriptions =====================================================================

namespace {

using ContentJson::Describe;
using ContentJson::Member;

// Reads `key` of `object` as a number within [lo, hi]; a wrong value keeps the default.
void ReadNumber(const Json& object, const char* key, float& field, double lo, double hi, const std::string& path,
                const ContentErrorSink& errors) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  if (!it->is_number()) {
    errors.Add(Member(path, key), fmt::format("expected a number, got {0}", Describe(*it)));
    return;
  }
  const double v = it->get<double>();
  // The range is tested on the double, before narrowing. NaN would slip through both comparisons,
  // hence the isfinite test.
  if (!std::isfinite(v) || v < lo || v > hi) {
    errors.Add(Member(path, key), fmt::format("expected a number from {0} to {1}, got {2}", lo, hi, Describe(*it)));
    return;
  }
  field = static_cast<float>(v);
}

// Members a description may have: anything else is a typo that would go unheard.
void CheckMembers(const Json& object, std::initializer_list<const char*> known, const std::string& path,
                  const ContentErrorSink& errors) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; })) {
      errors.Add(Member(path, it.key()), "unknown member");
    }
  }
}

bool IsObject(const Json& object, const std::string& path, const ContentErrorSink& errors) {
  if (object.is_object()) return true;
  errors.Add(path, fmt::format("expected an object, got {0}", Describe(object)));
  return false;
}

void ReadEnvelope(const Json& json, SoundSynth::Envelope& env, const std::string& path, const ContentErrorSink& errors) {
  if (!IsObject(json, path, errors)) return;
  CheckMembers(json, {"Attack", "Decay", "Sustain", "Release"}, path, errors);
  ReadNumber(json, "Attack", env.Attack, 0.0f, 60.0f, path, errors);
  ReadNumber(json, "Decay", env.Decay, 0.0f, 60.0f, path, errors);
  ReadNumber(json, "Sustain", env.Sustain, 0.0f, 1.0f, path, errors);
  ReadNumber(json, "Release", env.Release, 0.0f, 60.0f, path, errors);
}

// The caller sets maxDepth because the unit differs: vibrato depth is in semitones, tremolo depth
// is a share of the level and cannot pass 1.
void ReadWobble(const Json& json, SoundSynth::Wobble& w, float maxDepth, const std::string& path, const ContentErrorSink& errors) {
  if (!IsObject(json, path, errors)) return;
  CheckMembers(json, {"Rate", "Depth"}, path, errors);
  ReadNumber(json, "Rate", w.Rate, 0.0f, 200.0f, path, errors);
  ReadNumber(json, "Depth", w.Depth, 0.0f, maxDepth, path, errors);
}

void ReadVoice(const Json& json, SoundSynth::Voice& voice, const std::string& path, const ContentErrorSink& errors) {
  CheckMembers(json, {"Wave", "Start", "Length", "Frequency", "EndFrequency", "Duty", "Gain", "Envelope", "LowPass",
                      "HighPass", "Vibrato", "Tremolo", "Notes", "NoteLength", "Seed"},
               path, errors);
  if (const auto it = json.find("Wave"); it != json.end()) {
    bool known = false;
    for (SoundSynth::Wave w : {SoundSynth::Wave::Sine, SoundSynth::Wave::Square, SoundSynth::Wave::Triangle,
                               SoundSynth::Wave::Saw, SoundSynth::Wave::Noise}) {
      if (it->is_string() && it->get<std::string>() == SoundSynth::WaveName(w)) {
        voice.Shape = w;
        known = true;
      }
    }
    if (!known) errors.Add(Member(path, "Wave"), fmt::format("expected \"sine\", \"square\", \"triangle\", \"saw\" or \"noise\", got {0}", Describe(*it)));
  }
  ReadNumber(json, "Start", voice.Start, 0.0f, 60.0f, path, errors);
  ReadNumber(json, "Length", voice.Length, 0.0f, 60.0f, path, errors);
  ReadNumber(json, "Frequency", voice.Frequency, 0.0f, 20000.0f, path, errors);
  ReadNumber(json, "EndFrequency", voice.EndFrequency, 0.0f, 20000.0f, path, errors);
  ReadNumber(json, "Duty", voice.Duty, 0.05f, 0.95f, path, errors);
  ReadNumber(json, "Gain", voice.Gain, 0.0f, 4.0f, path, errors);
  ReadNumber(json, "LowPass", voice.LowPass, 0.0f, 20000.0f, path, errors);
  ReadNumber(json, "HighPass", voice.HighPass, 0.0f, 20000.0f, path, errors);
  ReadNumber(json, "NoteLength", voice.NoteLength, 0.005f, 60.0f, path, errors);
  // ReadNumber writes floats only, so the seed takes a detour through one. Whole numbers up to the
  // limit of a million are exact in a float; a fraction is cut, 7.9 becoming 7.
  float seed = static_cast<float>(voice.Seed);
  ReadNumber(json, "Seed", seed, 1.0f, 1.0e6f, path, errors);
  voice.Seed = static_cast<uint32_t>(seed);
  if (const auto it = json.find("Envelope"); it != json.end()) ReadEnvelope(*it, voice.Env, Member(path, "Envelope"), errors);
  if (const auto it = json.find("Vibrato"); it != json.end()) ReadWobble(*it, voice.Vibrato, 24.0f, Member(path, "Vibrato"), errors);
  if (const auto it = json.find("Tremolo"); it != json.end()) ReadWobble(*it, voice.Tremolo, 1.0f, Member(path, "Tremolo"), errors);
  if (const auto it = json.find("Notes"); it != json.end()) {
    const std::string notesPath = Member(path, "Notes");
    if (!it->is_array()) {
      errors.Add(notesPath, fmt::format("expected an array of semitones (null for a rest), got {0}", Describe(*it)));
    } else {
      for (size_t i = 0; i < it->size(); ++i) {
        const Json& n = (*it)[i];
        if (n.is_null()) {
          voice.Notes.emplace_back();
        } else if (n.is_number() && std::abs(n.get<double>()) <= 96.0) {
          voice.Notes.emplace_back(n.get<float>());
        } else {
          errors.Add(ContentJson::Element(notesPath, i), fmt::format("expected semitones from -96 to 96 or null, got {0}", Describe(n)));
          // A bad note still takes its slot, as a rest, so the notes after it keep their time.
          voice.Notes.emplace_back();
        }
      }
    }
  }
}

}  // namespace

std::optional<SoundSynth::Description> SoundSynth::Parse(const Json& json, const std::string& name, const ContentErrorSink& errors) {
  if (!json.is_object()) {
    errors.AddFatal("", fmt::format("expected a sound description (an object), got {0}", Describe(json)));
    return std::nullopt;
  }
  Description sound;
  sound.Name = name;
  CheckMembers(json, {"Volume", "Loop", "Length", "Voices"}, "", errors);
  ReadNumber(json, "Volume", sound.Volume, 0.0f, 4.0f, "", errors);
  ReadNumber(json, "Length", sound.Length, 0.0f, 60.0f, "", errors);
  if (const auto it = json.find("Loop"); it != json.end()) {
    if (it->is_boolean()) {
      sound.Loop = it->get<bool>();
    } else {
      errors.Add("Loop", fmt::format("expected true or false, got {0}", Describe(*it)));
    }
  }
  const auto voices = json.find("Voices");
  if (voices == json.end() || !voices->is_array() || voices->empty()) {
    errors.AddFatal("Voices", voices == json.end() ? "missing: a sound needs at least one voice"
                                                   : fmt::format("expected an array of voices, got {0}", Describe(*voices)));
    return std::nullopt;
  }
  for (size_t i = 0; i < voices->size(); ++i) {
    const std::string path = ContentJson::Element("Voices", i);
    // A voice that is no object is left out, so later voices move up in sound.Voices while `path`
    // keeps the index they have in the file.
    if (!IsObject((*voices)[i], path, errors)) continue;
    ReadVoice((*voices)[i], sound.Voices.emplace_back(), path, errors);
  }
  // Tested after the voices are read, since Duration may depend on them.
  if (sound.Loop && sound.Duration() <= 0.0f) {
    errors.AddFatal("Length", "a loop needs a length above 0");
    return std::nullopt;
  }
  return sound;
}

namespace {
std::optional<SoundSynth::Description> LoadShownAs(const std::filesystem::path& file, std::string shownAs,
                                                  std::vector<ContentError>& errors) {
  const ContentErrorSink sink{std::move(shownAs), &errors};
  const std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  if (!text) return std::nullopt;
  const std::optional<Json> json = ContentJson::Parse(*text, sink);
  if (!json) return std::nullopt;
  // The sound is called by its file name without the extension: Tap.json gives "Tap".
  return SoundSynth::Parse(*json, file.stem().string(), sink);
}
}  // namespace

std::optional<SoundSynth::Description> SoundSynth::LoadFile(const std::filesystem::path& file, std::vector<ContentError>& errors) {
  return LoadShownAs(file, file.string(), errors);
}

std::vector<SoundSynth::Description> SoundSynth::LoadFolder(const std::filesystem::path& dir, std::vector<ContentError>& errors) {
  std::vector<Description> sounds;
  // Named for authors as the content's own files are: "content/sounds/Tap.json".
  for (const std::filesystem::path& file : ContentPaths::JsonFilesUnder(dir)) {
    if (auto sound = LoadShownAs(file, ContentPaths::DisplayName(file, dir.parent_path()), errors)) sounds.push_back(std::move(*sound));
  }
  // Sorting by name makes the result independent of the order in which the folder was listed.
  std::sort(sounds.begin(), sounds.end(), [](const Description& a, const Description& b) { return a.Name < b.Name; });
  return sounds;
}

// === Rendering ================================================================================

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A two-pole filter (the usual biquad low and high pass at Q 0.707).
class Biquad {
 public:
  Biquad(bool highPass, double cutoff, double sampleRate) {
    // The cutoff is held below half the sample rate, beyond which the formulas no longer describe
    // the wanted filter. At a rate of 22050 a cutoff of 20000 becomes 9922.5.
    const double w = kTwoPi * std::min(cutoff, 0.45 * sampleRate) / sampleRate;
    // The divisor is 2Q, with Q being half the square root of 2.
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * std::numbers::sqrt2 / 2.0);
    const double a0 = 1.0 + alpha;
    if (highPass) {
      _b0 = (1.0 + c) / 2.0 / a0;
      _b1 = -(1.0 + c) / a0;
    } else {
      _b0 = (1.0 - c) / 2.0 / a0;
      _b1 = (1.0 - c) / a0;
    }
    // Both kinds have equal outer input coefficients. All five are already divided by a0, so Step
    // needs no division.
    _b2 = _b0;
    _a1 = -2.0 * c / a0;
    _a2 = (1.0 - alpha) / a0;
  }
  double Step(double x) {
    const double y = _b0 * x + _b1 * _x1 + _b2 * _x2 - _a1 * _y1 - _a2 * _y2;
    // The older value has to be overwritten first, or both history slots would hold the same
    // sample.
    _x2 = _x1;
    _x1 = x;
    _y2 = _y1;
    _y1 = y;
    return y;
  }

 private:
  double _b0, _b1, _b2, _a1, _a2;
  double _x1 = 0, _x2 = 0, _y1 = 0, _y2 = 0;
};

// xorshift32: small, fast and the same on every machine, so a seed always gives one noise.
class Noise {
 public:
  // Xorshift never leaves a state of 0, so a seed of 0 is replaced by 1.
  explicit Noise(uint32_t seed) : _state(seed ? seed : 1u) {}
  double Next() {
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    // The state runs from 1 to 4294967295, which this maps to just above -1 up to 1.
    return static_cast<double>(_state) / 2147483647.5 - 1.0;
  }

 private:
  uint32_t _state;
};

// Expects a phase from 0 to below 1. The triangle goes from -1 at phase 0 through 0 at 0.25 to 1
// at 0.5 and back. Noise gives 0 here because RenderVoice makes it from its own generator.
double Oscillator(SoundSynth::Wave wave, double phase, double duty) {
  switch (wave) {
    case SoundSynth::Wave::Sine: return std::sin(kTwoPi * phase);
    case SoundSynth::Wave::Square: return phase < duty ? 1.0 : -1.0;
    case SoundSynth::Wave::Triangle: return 1.0 - 4.0 * std::abs(phase - 0.5);
    case SoundSynth::Wave::Saw: return 2.0 * phase - 1.0;
    case SoundSynth::Wave::Noise: return 0.0;
  }
  return 0.0;
}

void RenderVoice(const SoundSynth::Voice& v, int sampleRate, bool loop, std::vector<double>& out) {
  const double rate = static_cast<double>(sampleRate);
  const double length = v.Length, noteLength = v.NoteLength, gain = v.Gain;
  const double baseFrequency = v.Frequency, endFrequency = v.EndFrequency;
  const double vibratoRate = v.Vibrato.Rate, vibratoDepth = v.Vibrato.Depth;
  const double tremoloRate = v.Tremolo.Rate, tremoloDepth = v.Tremolo.Depth;
  const long count = std::lround(length * rate);
  const long first = std::lround(static_cast<double>(v.Start) * rate);
  const long size = static_cast<long>(out.size());
  // Past this point length is above 0 and the mix is not empty, which the sweep's division and the
  // loop's modulo rely on.
  if (count <= 0 || size == 0) return;
  std::optional<Biquad> low, high;
  if (v.LowPass > 0.0f) low.emplace(false, static_cast<double>(v.LowPass), rate);
  if (v.HighPass > 0.0f) high.emplace(true, static_cast<double>(v.HighPass), rate);
  Noise noise(v.Seed);
  double held = noise.Next();
  double phase = 0.0;
  // The logarithm makes the sweep even in pitch rather than in hertz: from 440 to 880 the halfway
  // point is about 622, not 660. If either frequency is 0 there is no sweep and the factor stays
  // 1.
  const double sweep = endFrequency > 0.0 && baseFrequency > 0.0 ? std::log(endFrequency / baseFrequency) : 0.0;
  // The sweep and the note's pitch as running factors: no exp or pow per sample unless the
  // pitch wobbles.
  const double sweepStep = std::exp(sweep / (length * rate));
  double sweepFactor = 1.0;
  double noteFactor = 1.0;
  long lastNote = -1;

  for (long i = 0; i < count; ++i) {
    long at = first + i;
    if (loop) {
      // What runs past the end of a loop is added to its start, so a tail carries on over the
      // seam. In a loop of 1000 samples, a voice that starts at 900 puts its sample 150 at 50.
      at %= size;
    } else if (at >= size) {
      break;
    }
    const double t = static_cast<double>(i) / rate;
    // Which note sounds, and how far into it.
    double semitones = 0.0;
    double noteT = t, noteSpan = length;
    bool rest = false;
    if (!v.Notes.empty()) {
      // The list repeats until the voice ends. With NoteLength 0.25 and two notes, t = 0.7 is note
      // 2, which plays Notes[0] again, 0.2 s in. NoteLength must be above 0.
      const long note = static_cast<long>(t / noteLength);
      const std::optional<float>& n = v.Notes[static_cast<size_t>(note) % v.Notes.size()];
      noteT = t - static_cast<double>(note) * noteLength;
      // The last note may be cut short, and its envelope must fit what is left: with length 0.9
      // and notes of 0.25, note 3 starts at 0.75 and spans 0.15.
      noteSpan = std::min(noteLength, length - static_cast<double>(note) * noteLength);
      rest = !n.has_value();
      if (n) semitones = static_cast<double>(*n);
      // lastNote starts at -1, so the first note gets its factor too; after that pow runs once a
      // note.
      if (note != lastNote) {
        lastNote = note;
        noteFactor = std::pow(2.0, semitones / 12.0);
      }
    }
    const double sweepNow = sweepFactor;
    // Advances during rests as well, so the sweep stays tied to the voice's time and not to the
    // notes that sound.
    sweepFactor *= sweepStep;
    double x = 0.0;
    if (!rest) {
      double pitch = noteFactor;
      // Replaces noteFactor instead of multiplying it, as the semitones are already in the
      // exponent. A depth of 12 swings between half and double the frequency. Using t rather than
      // noteT lets the wobble run on across notes.
      if (vibratoRate > 0.0) pitch = std::pow(2.0, (semitones + vibratoDepth * std::sin(kTwoPi * vibratoRate * t)) / 12.0);
      const double frequency = baseFrequency * sweepNow * pitch;
      // Adding up the phase, instead of computing it from t, keeps the wave unbroken when the
      // frequency changes.
      phase += frequency / rate;
      // For noise the phase is just a timer: at 441 Hz and a rate of 44100 a value is held for
      // about 100 samples. A Frequency of 0 draws a new one at each sample.
      if (v.Shape == SoundSynth::Wave::Noise) {
        // New values at the voice's frequency: low ones rumble, high ones hiss.
        if (baseFrequency <= 0.0 || phase >= 1.0) held = noise.Next();
        x = held;
      } else {
        x = Oscillator(v.Shape, phase - std::floor(phase), static_cast<double>(v.Duty));
      }
      // Wrapped only after use, because the noise branch has to see the phase reach 1.
      phase -= std::floor(phase);
    }
    // In a rest the filters still run down what they hold.
    if (low) x = low->Step(x);
    if (high) x = high->Step(x);
    // During a rest the filters get zeros and their fading output passes at full level; the
    // envelope would shape it as if a new note had begun.
    double amp = rest ? 1.0 : static_cast<double>(v.Env.At(static_cast<float>(noteT), static_cast<float>(noteSpan)));
    // Only ever lowers the level, between 1 and 1 - depth. A depth of 0.4 moves between 1 and 0.6,
    // starting at 0.8.
    if (tremoloRate > 0.0) amp *= 1.0 - tremoloDepth * (0.5 + 0.5 * std::sin(kTwoPi * tremoloRate * t));
    // Adds rather than assigns, since other voices, or this one wrapped round a loop, may already
    // have written here.
    out[static_cast<size_t>(at)] += x * amp * gain;
  }
}

}  // namespace

std::vector<float> SoundSynth::Render(const Description& sound, int sampleRate) {
  // A negative duration counts as 0, and then the result is empty.
  const size_t count = static_cast<size_t>(std::max(0L, std::lround(static_cast<double>(sound.Duration()) * sampleRate)));
  std::vector<double> mix(count, 0.0);
  for (const Voice& v : sound.Voices) RenderVoice(v, sampleRate, sound.Loop, mix);
  double peak = 0.0;
  for (double& s : mix) {
    // The volume goes in before the peak is taken, so the limit applies to the level that is
    // really put out.
    s *= static_cast<double>(sound.Volume);
    peak = std::max(peak, std::abs(s));
  }
  // Too loud a description is turned down as a whole rather than clipped.
  const double scale = peak > static_cast<double>(Headroom) ? static_cast<double>(Headroom) / peak : 1.0;
  std::vector<float> out(count);
  // A mix whose peak is twice Headroom is halved throughout, which keeps the balance between its
  // voices. One within Headroom has a scale of 1, so quiet sounds are not raised.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(mix[i] * scale);
  return out;
}

}  // namespace tb
