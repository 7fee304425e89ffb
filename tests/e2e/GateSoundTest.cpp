// The gate is heard when it is passed. The first shipped level is played by the bot with the
// game's real sound device over SDL's disk audio driver, which writes every mixed sample to a
// file; the frames are paced by the device's clock, so a moment of the game has a place in
// the file. The gate's own synthesized samples must be found there, at that place.

#include "ShippedGame.h"

#include "bot/Bot.h"
#include "engine/ContentPaths.h"
#include "engine/Sound.h"
#include "engine/SoundSynth.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "platform/AppRunner.h"
#include "platform/MixerSound.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tb::e2e {
namespace {

struct GateProbe {
  struct Gate {
    bool Good;
    long Frame;          // the game frame in which the rider passed it
    int64_t DeviceClock;  // the frames the device had mixed by then
  };
  void OnGate(GameEvents::GatePassed e) { Gates.push_back({e.Good, *FrameIndex, Device->FramesMixed()}); }
  std::vector<Gate> Gates;
  const long* FrameIndex = nullptr;
  const MixerSound* Device = nullptr;
};

// The left channel of the file the disk driver wrote (16-bit stereo).
std::vector<float> ReadLeftChannel(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<int16_t> raw;
  for (int16_t frame[2]; in.read(reinterpret_cast<char*>(frame), sizeof frame);) raw.push_back(frame[0]);
  std::vector<float> out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) out[i] = static_cast<float>(raw[i]) / 32767.0f;
  return out;
}

// How well `sound` matches the recording at `at` (normalised correlation, 1: the same shape).
double Match(const std::vector<float>& recording, const std::vector<float>& sound, long at) {
  if (at < 0 || static_cast<size_t>(at) + sound.size() > recording.size()) return 0.0;
  double dot = 0.0, a = 0.0, b = 0.0;
  for (size_t i = 0; i < sound.size(); ++i) {
    const double r = recording[static_cast<size_t>(at) + i], s = sound[i];
    dot += r * s;
    a += r * r;
    b += s * s;
  }
  return a > 0.0 && b > 0.0 ? dot / std::sqrt(a * b) : 0.0;
}

struct Best {
  long At = -1;
  double Score = 0.0;
};
Best BestMatch(const std::vector<float>& recording, const std::vector<float>& sound, long from, long to) {
  Best best;
  for (long at = from; at <= to; ++at) {
    const double score = Match(recording, sound, at);
    if (score > best.Score) best = {at, score};
  }
  return best;
}

std::vector<float> Synthesized(const std::string& name, int rate) {
  std::vector<ContentError> errors;
  const auto sound = SoundSynth::LoadFile(ContentPaths::Dir() / "sounds" / (name + ".json"), errors);
  EXPECT_TRUE(sound && errors.empty()) << name;
  return sound ? SoundSynth::Render(*sound, rate) : std::vector<float>{};
}

TEST(GateSound, IsInTheWrittenSamplesAtTheMomentOfTheGate) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tubular-gate-sound-" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

  long frame = 0;
  GateProbe probe;
  int rate = 0;
  int64_t start = 0;
  {
    ShippedGame game(0);
    auto device = std::make_unique<MixerSound>(ContentPaths::Dir() / "sounds");
    ASSERT_TRUE(device->Open()) << "SDL's disk audio driver did not open: " << SDL_GetError();
    rate = device->SampleRate();
    Sound::SetDevice(device.get());
    probe.FrameIndex = &frame;
    probe.Device = device.get();
    MessageBusStatic::Bus().Bind<GameEvents::GatePassed>(&probe, &GateProbe::OnGate);

    World& world = game.GetWorld();
    world.Service<Bot>();
    AppRunner::SetUpScreen(world, 540, 1170, std::nullopt);
    ASSERT_TRUE(world.LoadSceneNow("boot"));
    // Each frame waits for the device to have played up to its moment: game time and the
    // written samples advance together.
    start = device->FramesMixed();
    const double dt = game.FrameTime();
    const long limit = static_cast<long>(40.0 / dt);
    long stopAt = limit;
    for (frame = 0; frame < std::min(limit, stopAt); ++frame) {
      const auto due = start + static_cast<int64_t>(static_cast<double>(frame) * dt * rate);
      while (device->FramesMixed() < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      world.Frame(static_cast<float>(dt));
      if (!probe.Gates.empty() && stopAt == limit) stopAt = frame + static_cast<long>(1.0 / dt);  // a second to ring
    }
    MessageBusStatic::Bus().UnBind<GameEvents::GatePassed>(&probe, &GateProbe::OnGate);
    Sound::SetDevice(nullptr);
    device.reset();  // closes the audio: the file is complete
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");

  const std::vector<float> recording = ReadLeftChannel(file);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  ASSERT_FALSE(probe.Gates.empty()) << "the bot passed no gate in 40 s";
  const GateProbe::Gate gate = probe.Gates.front();
  const std::vector<float> good = Synthesized("GateGood", rate), bad = Synthesized("GateBad", rate);
  const std::vector<float>& passed = gate.Good ? good : bad;
  const std::vector<float>& other = gate.Good ? bad : good;

  // Where the gate's moment lies in the file: the samples written by the time the rider
  // passed it (the device's clock), and, as a check of the pacing, the game's clock.
  const auto moment = static_cast<long>(gate.DeviceClock);
  const auto byGameClock = static_cast<long>(start + static_cast<int64_t>(static_cast<double>(gate.Frame) * (1.0 / 60.0) * rate));
  const long window = rate / 4;
  const Best found = BestMatch(recording, passed, moment - window, moment + window);
  std::printf("gate (%s) at frame %ld: at sample %ld (game clock: %ld), found at %ld (%+.1f ms), match %.3f\n",
              gate.Good ? "good" : "bad", gate.Frame, moment, byGameClock, found.At,
              1000.0 * static_cast<double>(found.At - moment) / rate, found.Score);
  EXPECT_LT(std::abs(moment - byGameClock), window) << "the frames fell out of step with the device";
  EXPECT_GT(found.Score, 0.8) << "the gate's sound is not in the samples around its moment";
  EXPECT_LT(std::abs(found.At - moment), rate * 6 / 100) << "heard more than 60 ms away from the gate";
  // The right gate's sound, not just any: the other kind matches the same place poorly.
  EXPECT_LT(BestMatch(recording, other, found.At - 200, found.At + 200).Score, found.Score - 0.3);
  // And before the gate there was no such sound.
  if (moment - rate > 0) {
    EXPECT_LT(BestMatch(recording, passed, std::max(0L, moment - rate * 3 / 2), moment - rate / 2).Score, 0.5);
  }
}

}  // namespace
}  // namespace tb::e2e
