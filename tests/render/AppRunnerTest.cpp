/*
 * Drives AppRunner without a window. Run gets a world, a configuration and a start callback that
 * fills the world; it then steps frames until the configured seconds are used up or the game
 * quits, and returns an exit code. SetUpScreen is checked on its own, through the ScreenState it
 * leaves in the world.
 */
#include "engine/World.h"
#include "platform/AppRunner.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Counts the frames it sees and quits the game after `QuitAfter` of them (0: never).
class FrameCounter : public Component {
 public:
  TB_COMPONENT(FrameCounter)
  int Frames = 0;
  int QuitAfter = 0;
  void OnUpdate() override {
    // Frames is already 1 at the first comparison, which is why a QuitAfter of 0 never matches.
    if (++Frames == QuitAfter) GetWorld().Quit();
  }
};

TEST(AppRunnerTest, HeadlessRunsFixedFramesForItsSecondsOrUntilTheGameQuits) {
  struct Case {
    double Seconds;
    int QuitAfter;
    int Frames;
  };
  // One second at 60 frames a second is 60 frames. Zero seconds sets no time limit, so only the
  // quit at frame 25 ends that run; in the last case the quit comes before the second is over.
  for (const Case c : {Case{1.0, 0, 60}, Case{0.0, 25, 25}, Case{1.0, 10, 10}}) {
    World world;
    FrameCounter* counter = nullptr;
    RunConfig config;
    config.Mode = RunMode::Headless;
    config.Seconds = c.Seconds;
    const int code = AppRunner::Run(world, config, [&](World& w) {
      counter = &w.CreateObject("Counter").AddComponent<FrameCounter>();
      counter->QuitAfter = c.QuitAfter;
      return true;
    });
    EXPECT_EQ(code, 0);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Frames, c.Frames) << c.Seconds << " s, quit after " << c.QuitAfter;
    EXPECT_NEAR(world.GetClock().UnscaledDeltaTime, 1.0f / 60.0f, 1e-6f);
    EXPECT_EQ(world.FindService<Renderer>(), nullptr) << "headless runs never draw";
  }
}

TEST(AppRunnerTest, AFailedStartEndsTheRunWithOne) {
  World world;
  RunConfig config;
  config.Mode = RunMode::Headless;
  // The callback's false is what turns the exit code from 0 to 1.
  EXPECT_EQ(AppRunner::Run(world, config, [](World&) { return false; }), 1);
}

TEST(AppRunnerTest, ScreenTakesTheSizeAndASafeAreaClampedIntoIt) {
  World world;
  // The safe area starts at y 100 and would end at 2500, past the 2340 of the screen, so its
  // height is cut to 2340 - 100 = 2240.
  AppRunner::SetUpScreen(world, 1080, 2340, Rect{0, 100, 1080, 2400});
  const ScreenState& s = world.GetScreen();
  EXPECT_EQ(s.Width, 1080);
  EXPECT_EQ(s.Height, 2340);
  EXPECT_EQ(s.SafeArea, (Rect{0, 100, 1080, 2240}));
  EXPECT_EQ(s.Orientation, ScreenOrientation::Portrait);
  // Without a safe area the whole screen counts as safe, and nothing of the earlier call's area
  // may remain.
  AppRunner::SetUpScreen(world, 2340, 1080, std::nullopt);
  EXPECT_EQ(world.GetScreen().SafeArea, (Rect{0, 0, 2340, 1080}));
  EXPECT_EQ(world.GetScreen().Orientation, ScreenOrientation::Landscape);
}

}  // namespace
}  // namespace tb
