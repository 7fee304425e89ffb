#include "platform/AppRunner.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ContentPaths.h"
#include "engine/Haptics.h"
#include "engine/Sound.h"
#include "render/DriverLeakGuard.h"
#include "render/Font.h"
#include "platform/Letterbox.h"
#include "platform/MixerSound.h"
#include "platform/SdlHaptics.h"
#include "platform/SdlInput.h"
#include "platform/Window.h"
#include "render/QualitySettings.h"
#include "render/Renderer.h"
#include "render/TextureFile.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }

bool Elapsed(const World& world, const RunConfig& config) {
  return config.Seconds > 0.0 && world.GetClock().TimeSinceStart >= config.Seconds - 1e-9;
}

// Shaders are compiled as the renderer is made; the driver keeps some of what that takes.
Renderer& MakeRenderer(World& world) {
  const DriverLeakGuard guard;
  return world.Service<Renderer>();
}

void ApplyQuality(const RunConfig& config) {
  if (config.QualityLevel) QualitySettings::SetRunLevel(*config.QualityLevel);
}
}  // namespace

void AppRunner::SetUpScreen(World& world, int width, int height, const std::optional<Rect>& safeArea) {
  ScreenState& screen = world.GetScreen();
  screen.Resize(width, height);
  if (safeArea) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Rect r = *safeArea;
    r.X = std::clamp(r.X, 0.0f, w);
    r.Y = std::clamp(r.Y, 0.0f, h);
    r.Width = std::clamp(r.Width, 0.0f, w - r.X);
    r.Height = std::clamp(r.Height, 0.0f, h - r.Y);
    screen.SafeArea = r;
  } else {
    screen.SafeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  }
}

int AppRunner::Run(World& world, const RunConfig& config, const StartFn& start) {
  switch (config.Mode) {
    case RunMode::Headless: return RunHeadless(world, config, start);
    case RunMode::Screenshot: return RunScreenshot(world, config, start);
    case RunMode::Window: return RunWindow(world, config, start);
  }
  return 1;
}

int AppRunner::RunHeadless(World& world, const RunConfig& config, const StartFn& start) {
  ApplyQuality(config);
  SetUpScreen(world, config.Width, config.Height, config.SafeArea);
  if (!start(world)) return 1;
  while (!world.QuitRequested() && !Elapsed(world, config)) world.Frame(config.FixedFrameTime);
  return 0;
}

int AppRunner::RunScreenshot(World& world, const RunConfig& config, const StartFn& start) {
  ApplyQuality(config);
  // The first frame's text needs the font: baked meanwhile, while the window opens.
  Font::Prefetch(Font::DefaultName);
  auto window = Window::Open({.Width = config.Width, .Height = config.Height, .Offscreen = true});
  if (!window) return 1;
  Letterbox box(config.Width, config.Height);
  int fbW = 0, fbH = 0;
  window->DrawableSize(fbW, fbH);
  box.Fit(fbW, fbH);
  Renderer& renderer = MakeRenderer(world);
  if (!renderer.Ready()) return 1;
  renderer.SetOutput(fbW, fbH, box.Area());
  renderer.SetPresentToWindow(false);  // the picture is read back, never shown
  SetUpScreen(world, static_cast<int>(box.Area().Width), static_cast<int>(box.Area().Height), config.SafeArea);
  if (!start(world)) return 1;

  // Frames of the fixed time until the moment asked for; the last one is always drawn.
  const double dt = static_cast<double>(config.FixedFrameTime);
  const long frames = std::max(1L, static_cast<long>(std::ceil(config.ScreenshotAt / dt - 1e-6)));
  for (long i = 0; i < frames && !world.QuitRequested(); ++i) {
    if (i == frames - 1) renderer.ForceNextFrame();
    world.Frame(config.FixedFrameTime);
  }
  int w = 0, h = 0;
  const std::vector<uint8_t> pixels = renderer.ReadPixels(w, h);
  if (!TextureFile::SavePng(config.ScreenshotFile, w, h, pixels)) return 1;
  Log::Info("Screenshot {0} ({1}x{2}) at {3:.2f} s", config.ScreenshotFile, w, h, world.GetClock().TimeSinceStart);
  return 0;
}

int AppRunner::RunWindow(World& world, const RunConfig& config, const StartFn& start) {
  ApplyQuality(config);
  Font::Prefetch(Font::DefaultName);
  auto window = Window::Open({.Width = config.Width, .Height = config.Height});
  if (!window) return 1;
  Log::Info("{0}", window->Description());
  // The device lives as long as the run; the game plays presets through the engine's Haptics.
  SdlHaptics haptics;
  Haptics::SetDevice(&haptics);
  // Only a window run is heard: headless runs and pictures keep the null sound device.
  MixerSound sound(ContentPaths::Dir() / "sounds");
  Sound::SetDevice(&sound);
  struct Uninstall {
    ~Uninstall() {
      Haptics::SetDevice(nullptr);
      Sound::SetDevice(nullptr);
    }
  } uninstall;

  Letterbox box(config.Width, config.Height);
  SdlInput input;
  Renderer& renderer = MakeRenderer(world);
  if (!renderer.Ready()) return 1;
  const auto fit = [&] {
    int fbW = 0, fbH = 0;
    window->DrawableSize(fbW, fbH);
    box.Fit(fbW, fbH);
    renderer.SetOutput(fbW, fbH, box.Area());
    // A safe area given for the first size keeps its share of the screen when it is resized.
    std::optional<Rect> safe = config.SafeArea;
    if (safe) {
      const float sx = box.Area().Width / static_cast<float>(config.Width), sy = box.Area().Height / static_cast<float>(config.Height);
      safe = Rect{safe->X * sx, safe->Y * sy, safe->Width * sx, safe->Height * sy};
    }
    SetUpScreen(world, static_cast<int>(box.Area().Width), static_cast<int>(box.Area().Height), safe);
  };
  fit();
  if (!start(world)) return 1;

  int paced = -1;
  double last = Now();
  while (!world.QuitRequested() && !Elapsed(world, config)) {
    const double frameStart = Now();
    const int target = QualitySettings::TargetFrameRate();
    if (target != paced) {
      // With a target the loop paces itself; without one the display's refresh does.
      window->SetVsync(target <= 0);
      paced = target;
    }
    SDL_Event e;
    bool close = false;
    int ww = 0, wh = 0;
    window->WindowSize(ww, wh);
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT &&
          (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
        fit();
        window->WindowSize(ww, wh);
      }
      close = input.Handle(e, world.GetInput(), box, ww, wh) || close;
    }
    if (close) break;

    // A long stall (a dragged window) must not make the game jump.
    const float dt = static_cast<float>(std::min(frameStart - last, 0.25));
    last = frameStart;
    world.Frame(dt);
    if (renderer.DrewThisFrame()) window->Swap();

    if (target > 0) {
      const double until = frameStart + 1.0 / static_cast<double>(target);
      for (double now = Now(); now < until; now = Now()) {
        const double left = until - now;
        if (left > 0.002) SDL_Delay(static_cast<Uint32>((left - 0.001) * 1000.0));
      }
    }
  }
  return 0;
}

}  // namespace tb
