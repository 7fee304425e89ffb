// The mixer device over SDL's disk audio driver, which writes what would be heard to a file:
// a loop sounds until it is stopped, muting silences effects and loops alike, and a name
// that no description has is reported once.

#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/AppRunner.h"
#include "platform/MixerSound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tb {
namespace {

class MixerSoundTest : public ::testing::Test {
 protected:
  MixerSoundTest() : file(std::filesystem::temp_directory_path() / ("tubular-mixer-" + std::to_string(::getpid()) + ".raw")) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  ~MixerSoundTest() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  /// Waits until the device has written `seconds` more of sound; the frame it had reached.
  static int64_t Wait(const MixerSound& device, double seconds) {
    const int64_t from = device.FramesMixed();
    const auto until = from + static_cast<int64_t>(seconds * device.SampleRate());
    while (device.FramesMixed() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return from;
  }
  /// The loudness (RMS of the left channel) of the written frames [from, to).
  double Loudness(int64_t from, int64_t to) const {
    std::ifstream in(file, std::ios::binary);
    in.seekg(from * 4);
    double sum = 0.0;
    int64_t n = 0;
    for (int16_t frame[2]; n < to - from && in.read(reinterpret_cast<char*>(frame), sizeof frame); ++n) {
      sum += (frame[0] / 32767.0) * (frame[0] / 32767.0);
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  }
  std::filesystem::path file;
};

TEST_F(MixerSoundTest, ALoopSoundsUntilStoppedAndMutingSilencesEverything) {
  int64_t loopStart = 0, stopped = 0, muted = 0, end = 0;
  int rate = 0;
  {
    MixerSound device(ContentPaths::Dir() / "sounds");
    ASSERT_TRUE(device.Open()) << "SDL's disk audio driver did not open";
    rate = device.SampleRate();
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Grind"), names.end());
    Wait(device, 0.05);
    loopStart = device.FramesMixed();
    device.StartLoop("Grind");
    device.StartLoop("Grind");  // already sounding: goes on, not a second copy
    Wait(device, 0.4);
    stopped = device.FramesMixed();
    device.StopLoop("Grind");
    Wait(device, 0.3);
    muted = device.FramesMixed();
    device.SetMuted(true);
    device.StartLoop("Grind");
    device.Play("Crash");
    Wait(device, 0.4);
    end = device.FramesMixed();
  }
  const int64_t margin = rate / 20;  // a chunk or two for the mixer to take the change
  const double grinding = Loudness(loopStart + margin, stopped);
  EXPECT_GT(grinding, 0.05) << "the grind loop is heard";
  EXPECT_LT(Loudness(stopped + margin, muted), 1e-4) << "and gone once stopped";
  EXPECT_LT(Loudness(muted + margin, end), 1e-4) << "muted: neither the loop nor the crash is heard";
}

TEST_F(MixerSoundTest, ASoundThatDoesNotExistIsReportedOnceAndPlaysNothing) {
  LogCapture log;
  MixerSound device(ContentPaths::Dir() / "sounds");
  ASSERT_TRUE(device.Open());
  device.Play("Trumpet");
  device.Play("Trumpet");
  device.StartLoop("Trumpet");
  EXPECT_EQ(log.Count("Sound: no sound named Trumpet in content/sounds"), 1);
}

TEST(SoundOfRuns, AHeadlessRunMakesNoSound) {
  World world;
  RunConfig config;
  config.Mode = RunMode::Headless;
  config.Seconds = 0.1;
  bool silent = false;
  EXPECT_EQ(AppRunner::Run(world, config, [&](World&) {
              silent = dynamic_cast<NullSoundDevice*>(&Sound::Device()) != nullptr;
              return true;
            }),
            0);
  EXPECT_TRUE(silent) << "the null device takes the game's sounds";
}

}  // namespace
}  // namespace tb
