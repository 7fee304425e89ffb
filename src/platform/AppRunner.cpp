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
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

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

namespace {
// What a window run keeps while it plays. In the browser it outlives RunWindow, whose stack
// the page's loop gives back once the first frame is scheduled, so nothing a frame uses may
// live there; on the desktop it simply goes when the run ends.
struct WindowSession {
  std::unique_ptr<Window> Screen;
  SdlHaptics Rumble;
  std::unique_ptr<MixerSound> Voice;
  Letterbox Box;
  SdlInput Finger;
  Renderer* Drawing = nullptr;
  int Paced = -1;
  double Last = 0.0;
  double Owed = 0.0;  // real time not yet played in fixed frames
  ~WindowSession() {
    Haptics::SetDevice(nullptr);
    Sound::SetDevice(nullptr);
  }

  // The game's screen follows the window's drawable size, letterboxed to the game's aspect.
  void Fit(World& world, const RunConfig& config) {
    int fbW = 0, fbH = 0;
    Screen->DrawableSize(fbW, fbH);
    Box.Fit(fbW, fbH);
    Drawing->SetOutput(fbW, fbH, Box.Area());
    // A safe area given for the first size keeps its share of the screen when it is resized.
    std::optional<Rect> safe = config.SafeArea;
    if (safe) {
      const float sx = Box.Area().Width / static_cast<float>(config.Width), sy = Box.Area().Height / static_cast<float>(config.Height);
      safe = Rect{safe->X * sx, safe->Y * sy, safe->Width * sx, safe->Height * sy};
    }
    AppRunner::SetUpScreen(world, static_cast<int>(Box.Area().Width), static_cast<int>(Box.Area().Height), safe);
  }

  // One frame of play; false once the game quits or the window closes.
  bool Frame(World& world, const RunConfig& config) {
    if (world.QuitRequested() || Elapsed(world, config)) return false;
    const double frameStart = Now();
    const int target = QualitySettings::TargetFrameRate();
#ifndef __EMSCRIPTEN__
    if (target != Paced) {
      // With a target the loop paces itself; without one the display's refresh does.
      Screen->SetVsync(target <= 0);
      Paced = target;
    }
#endif
    SDL_Event e;
    bool close = false;
    int ww = 0, wh = 0;
    Screen->WindowSize(ww, wh);
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT &&
          (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
        Fit(world, config);
        Screen->WindowSize(ww, wh);
      }
      close = Finger.Handle(e, world.GetInput(), Box, ww, wh) || close;
    }
    if (close) return false;

    // A long stall (a dragged window, a tab in the background) must not make the game jump.
    const double elapsed = std::min(frameStart - Last, 0.25);
    Last = frameStart;
    if (config.FixedFrames) {
      const double step = config.FixedFrameTime;
      Owed += elapsed;
      // A frame is played once three quarters of it are owed, so that a display's refresh,
      // never exactly the step, plays one a refresh instead of none and then two.
      const int frames = static_cast<int>(Owed / step + 0.25);
      Owed -= frames * step;
      for (int i = 0; i < frames; ++i) {
        if (i + 1 < frames) Drawing->SkipNextFrame();
        world.Frame(config.FixedFrameTime);
      }
      if (frames > 0 && Drawing->DrewThisFrame()) Screen->Swap();
    } else {
      world.Frame(static_cast<float>(elapsed));
      if (Drawing->DrewThisFrame()) Screen->Swap();
    }

#ifndef __EMSCRIPTEN__
    if (target > 0) {
      const double until = frameStart + 1.0 / static_cast<double>(target);
      for (double now = Now(); now < until; now = Now()) {
        const double left = until - now;
        if (left > 0.002) SDL_Delay(static_cast<Uint32>((left - 0.001) * 1000.0));
      }
    }
#else
    (void)target;
#endif
    return true;
  }
};
}  // namespace

int AppRunner::RunWindow(World& world, const RunConfig& config, const StartFn& start) {
  ApplyQuality(config);
  Font::Prefetch(Font::DefaultName);
  auto session = std::make_unique<WindowSession>();
  session->Screen = Window::Open({.Width = config.Width, .Height = config.Height});
  if (!session->Screen) return 1;
  Log::Info("{0}", session->Screen->Description());
  // The devices live as long as the run; the game plays presets through the engine's Haptics.
  Haptics::SetDevice(&session->Rumble);
  // Only a window run is heard: headless runs and pictures keep the null sound device.
  session->Voice = std::make_unique<MixerSound>(ContentPaths::Dir() / "sounds");
  Sound::SetDevice(session->Voice.get());
  session->Box = Letterbox(config.Width, config.Height);
  session->Drawing = &MakeRenderer(world);
  if (!session->Drawing->Ready()) return 1;
  session->Fit(world, config);
  if (!start(world)) return 1;
  session->Last = Now();

#ifdef __EMSCRIPTEN__
  // The browser calls a frame at each animation frame and this call never returns: the page
  // unwinds the stack below it, running the destructors of what lives there (the browser's
  // own exceptions do), so the session and the run's settings are kept here, and the World
  // given must outlive the call (main keeps it on the heap in the browser).
  struct BrowserLoop {
    std::unique_ptr<WindowSession> Session;
    World* Game = nullptr;
    RunConfig Config;
  };
  static BrowserLoop loop;
  loop = {std::move(session), &world, config};
  emscripten_set_main_loop([] {
    if (!loop.Session->Frame(*loop.Game, loop.Config)) emscripten_cancel_main_loop();
  }, 0, 1);
#else
  while (session->Frame(world, config)) {
  }
#endif
  return 0;
}

}  // namespace tb
