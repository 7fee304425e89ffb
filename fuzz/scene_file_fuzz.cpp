// Scene files: any text loads (or is refused) without a crash, with the shipped pieces it names
// there to be instanced, and a scene that loaded has as many roots as it built.

#include "FuzzSupport.h"

#include "engine/SceneFile.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  fuzz::RegisterContentTypes();
  World world;
  world.Service<TemplateLibrary>().LoadSources(fuzz::PiecesNamedIn(fuzz::AsText(data, size)));
  SceneFileResult result = SceneFile::LoadText(world, "scenes/fuzz.json", fuzz::AsText(data, size), SceneFile::Build::Inert);
  if (!result.Loaded && !result.Roots.empty()) fuzz::Fail("a refused scene built roots");
  for (const ContentError& e : result.Errors) (void)e.ToString();
  for (GameObject* root : result.Roots) {
    if (!root) fuzz::Fail("a null root");
  }
  return 0;
}
