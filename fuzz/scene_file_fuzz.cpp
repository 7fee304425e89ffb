// Scene files: any text loads (or is refused) without a crash, with the shipped pieces there to
// be instanced (kept loaded for the process, see KeptPieces), a scene that loaded has as many
// roots as it built, and removing those roots leaves the World as the pieces alone left it (a
// refused scene leaves nothing behind).

#include "FuzzSupport.h"
#include "KeptPieces.h"

#include "engine/SceneFile.h"
#include "engine/World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  fuzz::KeptPieces& kept = fuzz::KeptPieces::Get();
  World& world = kept.GetWorld();
  SceneFileResult result = SceneFile::LoadText(world, "scenes/fuzz.json", fuzz::AsText(data, size), SceneFile::Build::Inert);
  if (!result.Loaded && !result.Roots.empty()) fuzz::Fail("a refused scene built roots");
  for (const ContentError& e : result.Errors) (void)e.ToString();
  for (GameObject* root : result.Roots) {
    if (!root) fuzz::Fail("a null root");
  }
  for (GameObject* root : result.Roots) world.DestroyImmediate(*root);
  kept.CheckNothingLeft("a scene's roots were removed");
  return 0;
}
