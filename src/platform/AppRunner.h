#pragma once
// Drives the World's frame loop in one of three ways:
// - Window: an SDL window, mouse and touch as the finger, frames paced to the target frame
//   rate with the real frame time, every Nth frame drawn (rendering interval).
// - Headless: no window and no GL at all; frames of a fixed time, as fast as possible.
// - Screenshot: an off-screen GL context; frames of a fixed time until the given moment,
//   then the picture is written as a PNG.

#include "engine/Input.h"

#include <functional>
#include <optional>
#include <string>

namespace tb {

class World;

enum class RunMode { Window, Headless, Screenshot };

struct RunConfig {
  RunMode Mode = RunMode::Window;
  int Width = 540;   ///< the game's screen in pixels: the window's first size and its aspect
  int Height = 1170;
  std::optional<Rect> SafeArea;    ///< pixels of the game's screen (none: the whole screen)
  double Seconds = 0.0;            ///< stop after this much game time (0: when the game quits)
  std::string ScreenshotFile;
  double ScreenshotAt = 1.0;       ///< seconds of game time before the picture is taken
  float FixedFrameTime = 1.0f / 60.0f;  ///< frame time of headless and screenshot runs
  /// A window run in frames of FixedFrameTime, as many a drawn frame as the real time asks
  /// for (only the last drawn): the autopilot then sees and steers the game as often as in a
  /// headless run, however slowly the machine draws (a software renderer, a busy phone).
  bool FixedFrames = false;
  std::optional<int> QualityLevel;      ///< the quality level of the whole run, over the saved one
};

class AppRunner {
 public:
  /// Called once the screen is set up and before the first frame: loads the first scene.
  /// Returning false stops the run with exit code 1.
  using StartFn = std::function<bool(World&)>;

  /// Runs until the game quits (or Seconds pass); returns the process exit code: 0 on a
  /// normal end, 1 when the window, GL, the start or the picture failed.
  static int Run(World& world, const RunConfig& config, const StartFn& start);

  /// The game's screen for a run: its size and safe area (clamped into the screen).
  static void SetUpScreen(World& world, int width, int height, const std::optional<Rect>& safeArea);

 private:
  static int RunHeadless(World& world, const RunConfig& config, const StartFn& start);
  static int RunWindow(World& world, const RunConfig& config, const StartFn& start);
  static int RunScreenshot(World& world, const RunConfig& config, const StartFn& start);
};

}  // namespace tb
