// The level checker over a content folder whose one level file is fuzzed (beside the shipped
// pieces it names): it reports, it never crashes, and every problem names a file of the folder.

#include "FuzzSupport.h"

#include "engine/ContentPaths.h"
#include "game/flow/LevelChecker.h"

#include <filesystem>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tb;
  namespace fs = std::filesystem;
  fuzz::RegisterContentTypes();
  static const fs::path content = [] {
    fs::path dir = fuzz::ScratchDir() / "content";
    fs::create_directories(dir / "levels");
    return dir;
  }();
  // The folder holds the pieces this input names; most inputs name the same ones as the last.
  static std::set<std::string> present;
  std::set<std::string> wanted;
  for (const auto& piece : fuzz::PiecesNamedIn(fuzz::AsText(data, size))) {
    wanted.insert(piece.FileName);
    if (present.count(piece.FileName)) continue;
    const fs::path file = content / fs::path(piece.FileName).lexically_relative("content");
    fs::create_directories(file.parent_path());
    fuzz::WriteFile(file, piece.Text);
  }
  for (const std::string& name : present) {
    if (!wanted.count(name)) fs::remove(content / fs::path(name).lexically_relative("content"));
  }
  present = std::move(wanted);
  fuzz::WriteFile(content / "levels" / "Fuzz.json", fuzz::AsText(data, size));

  for (const ContentError& e : LevelChecker::CheckContent(content)) {
    if (e.File.empty()) fuzz::Fail("a problem without its file: " + e.ToString());
  }
  return 0;
}
