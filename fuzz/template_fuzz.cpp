// Level and piece templates, the whole reader: objects, fields, references by path and by
// template, instances with overrides, and "onSpline" placement. The fuzzed file is loaded on
// top of the shipped pieces (kept loaded for the process, see KeptPieces), or, when it takes a
// piece's name, in one set with the pieces it names (first, so that it stands in for one of
// them); no input may crash the loader, every problem it reports names the file, and taking
// the file off again leaves the World as the pieces alone left it.

#include "FuzzSupport.h"
#include "KeptPieces.h"

#include "engine/TemplateLibrary.h"
#include "engine/World.h"

namespace {

void CheckNamed(const std::vector<tb::ContentError>& errors) {
  for (const tb::ContentError& e : errors) {
    if (e.File.empty()) tb::fuzz::Fail("a problem without its file: " + e.ToString());
    (void)e.ToString();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  fuzz::KeptPieces& kept = fuzz::KeptPieces::Get();
  const TemplateLibrary::Source fuzzed{"levels/Fuzz.json", std::string(fuzz::AsText(data, size))};
  const fuzz::KeptPieces::Loaded loaded = kept.Load(fuzzed);
  CheckNamed(loaded.Errors);
  kept.Unload(loaded);
  if (!loaded.StandsIn) return 0;

  std::vector<TemplateLibrary::Source> sources{fuzzed};
  for (TemplateLibrary::Source& piece : fuzz::PiecesNamedIn(fuzzed.Text)) sources.push_back(std::move(piece));
  World world;
  CheckNamed(world.Service<TemplateLibrary>().LoadSources(sources));
  return 0;
}
