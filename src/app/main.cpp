// Tubular: the game's entry point. Reads the command line, opens the saves, sets up the World
// and runs it in a window, headless or off screen for a picture.

#include "app/AppOptions.h"
#include "app/AppSetup.h"
#include "app/HeadlessLevelRun.h"
#include "app/LiveReload.h"
#include "app/WebProbe.h"
#include "app/SoakRun.h"
#include "bot/Bot.h"
#include "engine/ContentPaths.h"
#include "engine/DataDir.h"
#include "engine/PrefsStore.h"
#include "engine/Random.h"
#include "engine/SceneFile.h"
#include "engine/World.h"
#include "game/flow/GameSetup.h"
#include "game/flow/LevelList.h"
#include "game/flow/UiArt.h"
#include "platform/AppRunner.h"
#include "platform/Window.h"
#include "render/Font.h"
#include "render/ParticleSystem.h"
#include "render/QualitySettings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The scene a player starts in: the boot scene starts the publisher's SDK and moves on to
// the game scene.
constexpr const char* kFirstScene = "boot";

// With --watch, saved level and piece files reload while the game runs.
void WatchContent(tb::World& world, bool watch) {
  if (!watch) return;
  tb::LiveReload& reload = world.Service<tb::LiveReload>();
  reload.KeepScenes = {kFirstScene};
  reload.Start(tb::LiveReload::OpenWatcher(tb::ContentPaths::Dir()), tb::ContentPaths::Dir());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tb;
  const std::string program = argc > 0 ? argv[0] : "tubular";
  const AppOptionsResult parsed = ParseAppOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!parsed.Ok()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for the list of flags.\n", program.c_str(), parsed.Error.c_str(), program.c_str());
    return kBadFlagsExitCode;
  }
  const AppOptions& options = parsed.Options;
  if (options.Help) {
    std::fputs(AppOptionsHelp(program).c_str(), stdout);
    return 0;
  }

  // A window where no display answers would run unseen until killed.
  const bool window = options.Screenshot.empty() && !options.Headless && !options.ListLevels;
  if (window && !Window::HasDisplay()) {
    std::fputs("no display: use --headless or --screenshot\n", stderr);
    return kBadFlagsExitCode;
  }

  // The run's own choices, before anything is made: the quality it draws at and what its
  // random numbers decide (the game's own, and the effects', which keep a sequence apart).
  if (options.Quality) QualitySettings::SetRunLevel(*options.Quality);
  const uint32_t seed = options.Seed.value_or(AppOptions::kDefaultSeed);
  Random::SetSeed(seed);
  ParticleSystem::SetSeedBase(seed);

  // A picture taken off screen: the driver and the font load meanwhile.
  if (!options.Screenshot.empty()) {
    Window::PrepareOffscreen();
    Font::Prefetch(Font::DefaultName);
  }

  // The content folder: an author's copy, else the installed one (or the source tree's).
  if (!options.Content.empty()) {
    if (const std::string problem = ContentPaths::CheckDir(options.Content); !problem.empty()) {
      std::fprintf(stderr, "%s: --content %s: %s\n", program.c_str(), options.Content.c_str(), problem.c_str());
      return kBadFlagsExitCode;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(options.Content, ec);
    ContentPaths::SetDir(ec ? std::filesystem::path(options.Content) : absolute);
  } else if (const std::string problem = ContentPaths::CheckDir(ContentPaths::Dir()); !problem.empty()) {
    std::fprintf(stderr, "%s: no content to play: %s (looked for %s beside the program, then %s); give one with --content DIR\n",
                 program.c_str(), problem.c_str(), ContentPaths::InstalledDir().string().c_str(), ContentPaths::Dir().string().c_str());
    return 1;
  }

  // Everything content files name must be known before the first file is read.
  RegisterAppContent();

  if (options.ListLevels) {
    std::string error;
    const std::vector<LevelListEntry> levels = ListLevels(ContentPaths::Dir(), error);
    if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
      return 1;
    }
    for (const LevelListEntry& level : levels) std::puts(FormatLevelLine(level).c_str());
    return 0;
  }

  // A level played headless draws nothing but still lays its labels out in the font (the
  // rider's label rises clear of a gate's): the font loads while the game starts instead of
  // in the level's first frame.
  if (options.LevelRun()) Font::Prefetch(Font::DefaultName);

  // Saves: a folder the player can't use is a start-up failure, said plainly.
  const DataDirResult dataDir = ResolveDataDir(options.DataDir);
  if (!dataDir.Error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), dataDir.Error.c_str());
    return options.DataDir.empty() ? 1 : kBadFlagsExitCode;
  }
  Prefs::Use(PrefsStore::OpenFile(dataDir.Path / "prefs.json"));

  GameOptions game;
  game.Level = options.Level;
  game.DataDir = options.DataDir;
  game.ResetProgress = options.ResetProgress;
  if (options.Seconds > 0.0) game.Seconds = options.Seconds;
  if (!ApplyGameOptions(game, dataDir.Path)) return 1;

  const std::string scene = options.Scene.empty() ? kFirstScene : options.Scene;
  if (options.SoakMinutes) {
    // One line a sample on stdout, as it is taken: the soak script reads them while it runs.
    World world;
    SceneFile::InstallSceneSource(world);
    SoakRun::Config soak;
    soak.Minutes = *options.SoakMinutes;
    soak.Seed = options.Seed.value_or(AppOptions::kDefaultSeed);
    soak.Width = options.Width;
    soak.Height = options.Height;
    soak.SafeArea = options.SafeArea;
    soak.FirstScene = scene;
    if (options.Timeout) soak.LevelTimeout = *options.Timeout;
    const bool started = SoakRun::Run(world, soak, [](const SoakRun::Sample& s) {
      std::printf("soak %s\n", s.JsonLine().c_str());
      std::fflush(stdout);
    });
    return started ? 0 : 1;
  }
  if (options.LevelRun()) {
    // The summary is the last line on stdout: printed once the World, and all it logs, is gone.
    HeadlessLevelRun::Summary summary;
    {
      World world;
      SceneFile::InstallSceneSource(world);
      WatchContent(world, options.Watch);
      HeadlessLevelRun::Config run;
      run.Bot = options.Bot;
      run.Timeout = options.Timeout.value_or(AppOptions::kDefaultTimeout);
      if (options.Seconds > 0.0) run.Timeout = std::min(run.Timeout, options.Seconds);
      run.Seed = seed;
      run.Width = options.Width;
      run.Height = options.Height;
      run.SafeArea = options.SafeArea;
      run.FirstScene = scene;
      summary = HeadlessLevelRun::Run(world, run);
    }
    if (!summary.Started) return 1;
    std::fflush(stderr);
    std::puts(summary.JsonLine().c_str());
    std::fflush(stdout);
    return 0;
  }

#ifdef __EMSCRIPTEN__
  // The page's frame loop outlives main, whose stack is unwound once the loop is scheduled:
  // the World lives as long as the page.
  World& world = *new World;
#else
  World world;
#endif
  SceneFile::InstallSceneSource(world);
  WatchContent(world, options.Watch);
  if (options.Bot) world.Service<Bot>();
  // With no steering the finger still taps the start screen once, then stays off the glass.
  else if (options.NoInput) world.Service<Bot>().OnlyStart = true;
  WebProbe::Watch(world);  // the browser page's tests read the game through it

  RunConfig config;
  config.Mode = !options.Screenshot.empty() ? RunMode::Screenshot : options.Headless ? RunMode::Headless : RunMode::Window;
  config.Width = options.Width;
  config.Height = options.Height;
  config.SafeArea = options.SafeArea;
  config.Seconds = options.Seconds;
  config.ScreenshotFile = options.Screenshot;
  config.ScreenshotAt = options.At.value_or(1.0);
  config.QualityLevel = options.Quality;
  // The autopilot plays a window run in the fixed frames of a headless one, at the speed of
  // real time while the machine keeps up.
  config.FixedFrames = options.Bot;
  // Only a run that draws needs the screens' pictures.
  if (config.Mode != RunMode::Headless) PaintGameUiArt();

  return AppRunner::Run(world, config, [&](World& w) { return w.LoadSceneNow(scene); });
}
