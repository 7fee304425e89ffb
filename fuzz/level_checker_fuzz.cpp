// The level checker over a content folder whose one level file is fuzzed (beside the shipped
// pieces): it reports, it never crashes, and every problem names a file of the folder.

#include "FuzzSupport.h"

#include "engine/ContentPaths.h"
#include "game/flow/LevelChecker.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  namespace fs = std::filesystem;
  fuzz::RegisterContentTypes();
  static const fs::path content = [] {
    fs::path dir = fuzz::ScratchDir() / "content";
    for (const auto& piece : fuzz::ShippedPieces()) {
      const fs::path file = dir / fs::path(piece.FileName).lexically_relative("content");
      fs::create_directories(file.parent_path());
      fuzz::WriteFile(file, piece.Text);
    }
    fs::create_directories(dir / "levels");
    return dir;
  }();
  fuzz::WriteFile(content / "levels" / "Fuzz.json", fuzz::AsText(data, size));

  for (const ContentError& e : LevelChecker::CheckContent(content)) {
    if (e.File.empty()) fuzz::Fail("a problem without its file: " + e.ToString());
  }
  return 0;
}
