// synth: turns the game's sound descriptions (content/sounds/*.json) into WAV files to listen
// to, with the same synthesizer the game runs at start-up.
//
//   synth [--content DIR] [--out DIR] [--rate HZ] [NAME ...]
//
// Writes NAME.wav (16-bit mono) into the out folder (default: the current one) for every named
// sound, or for all of them, and prints its length and peak. Exit 2 on a bad flag, 1 when a
// description is broken or a file cannot be written.

#include "engine/ContentPaths.h"
#include "engine/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tb::SoundSynth;

constexpr const char* kUsage = "usage: synth [--content DIR] [--out DIR] [--rate HZ] [NAME ...]\n";

void PutLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::filesystem::path& file, const std::vector<float>& samples, int rate) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLe(out, 16, 4);                           // the format chunk's size
  PutLe(out, 1, 2);                            // PCM
  PutLe(out, 1, 2);                            // mono
  PutLe(out, static_cast<uint32_t>(rate), 4);
  PutLe(out, static_cast<uint32_t>(rate) * 2, 4);
  PutLe(out, 2, 2);                            // bytes per frame
  PutLe(out, 16, 2);                           // bits per sample
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
  for (float s : samples) {
    const auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    PutLe(out, static_cast<uint16_t>(v), 2);
  }
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path content = tb::ContentPaths::Dir();
  std::filesystem::path outDir = ".";
  int rate = SoundSynth::DefaultSampleRate;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--content" && hasValue) {
      content = argv[++i];
    } else if (arg == "--out" && hasValue) {
      outDir = argv[++i];
    } else if (arg == "--rate" && hasValue) {
      const std::string value = argv[++i];
      try {
        size_t used = 0;
        rate = std::stoi(value, &used);
        if (used != value.size() || rate < 8000 || rate > 192000) throw std::out_of_range(value);
      } catch (const std::exception&) {
        std::fprintf(stderr, "synth: --rate wants a sample rate from 8000 to 192000, got \"%s\"\n%s", value.c_str(), kUsage);
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "synth: unknown flag or missing value: %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      names.push_back(arg);
    }
  }

  std::vector<tb::ContentError> errors;
  const std::vector<SoundSynth::Description> sounds = SoundSynth::LoadFolder(content / "sounds", errors);
  for (const tb::ContentError& e : errors) std::fprintf(stderr, "synth: %s\n", e.ToString().c_str());
  int status = errors.empty() ? 0 : 1;
  if (sounds.empty()) {
    std::fprintf(stderr, "synth: no sound descriptions in %s\n", (content / "sounds").string().c_str());
    return 1;
  }
  for (const std::string& name : names) {
    if (std::none_of(sounds.begin(), sounds.end(), [&](const SoundSynth::Description& s) { return s.Name == name; })) {
      std::fprintf(stderr, "synth: no sound named %s in %s\n", name.c_str(), (content / "sounds").string().c_str());
      status = 1;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  for (const SoundSynth::Description& sound : sounds) {
    if (!names.empty() && std::find(names.begin(), names.end(), sound.Name) == names.end()) continue;
    const std::vector<float> samples = SoundSynth::Render(sound, rate);
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    const std::filesystem::path file = outDir / (sound.Name + ".wav");
    if (!WriteWav(file, samples, rate)) {
      std::fprintf(stderr, "synth: cannot write %s\n", file.string().c_str());
      status = 1;
      continue;
    }
    std::printf("%s: %.2f s%s, peak %.2f\n", file.string().c_str(), static_cast<double>(samples.size()) / rate,
                sound.Loop ? " (loop)" : "", static_cast<double>(peak));
  }
  return status;
}
