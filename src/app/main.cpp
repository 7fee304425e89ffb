// Tubular: the game's entry point. Reads the command line, sets up the World and runs it in a
// window, headless or off screen for a picture.

#include "app/AppOptions.h"
#include "app/DemoRide.h"
#include "engine/ComponentRegistry.h"
#include "engine/ContentPaths.h"
#include "engine/SceneFile.h"
#include "engine/World.h"
#include "platform/AppRunner.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderAssets.h"
#include "render/RenderComponents.h"

#include <cstdio>
#include <string>
#include <vector>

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

  // Everything content files name must be known before the first file is read.
  RegisterEngineComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  ComponentRegistry::Register<DemoRide>();
  RenderAssets::LoadContent(ContentPaths::Dir());

  World world;
  SceneFile::InstallSceneSource(world);

  RunConfig config;
  config.Mode = !options.Screenshot.empty() ? RunMode::Screenshot : options.Headless ? RunMode::Headless : RunMode::Window;
  config.Width = options.Width;
  config.Height = options.Height;
  config.SafeArea = options.SafeArea;
  config.Seconds = options.Seconds;
  config.ScreenshotFile = options.Screenshot;
  config.ScreenshotAt = options.At.value_or(1.0);
  config.QualityLevel = options.Quality;

  // Until the game's own scenes exist, the demo is what plays.
  const std::string scene = options.Scene.empty() ? "demo" : options.Scene;
  return AppRunner::Run(world, config, [&](World& w) { return w.LoadSceneNow(scene); });
}
