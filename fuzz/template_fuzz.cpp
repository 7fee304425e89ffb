// Level and piece templates, the whole reader: objects, fields, references by path and by
// template, instances with overrides, and "onSpline" placement. The fuzzed file is loaded in
// one set with the shipped pieces it names (first, so that it may also stand in for one of
// them); no input may crash the loader, and every problem it reports names the file.

#include "FuzzSupport.h"

#include "engine/TemplateLibrary.h"
#include "engine/World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  fuzz::RegisterContentTypes();
  std::vector<TemplateLibrary::Source> sources;
  sources.push_back({"levels/Fuzz.json", std::string(fuzz::AsText(data, size))});
  for (TemplateLibrary::Source& piece : fuzz::PiecesNamedIn(fuzz::AsText(data, size))) sources.push_back(std::move(piece));

  World world;
  for (const ContentError& e : world.Service<TemplateLibrary>().LoadSources(sources)) {
    if (e.File.empty()) fuzz::Fail("a problem without its file: " + e.ToString());
    (void)e.ToString();
  }
  return 0;
}
