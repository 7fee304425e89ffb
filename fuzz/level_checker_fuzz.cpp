// The level checker over a fuzzed level: it reports, it never crashes, and every problem names
// a file. The level is read on top of the shipped pieces kept loaded for the process (see
// KeptPieces) and the checker's own checks run on it as LevelChecker::CheckContent runs them on
// each template of a folder; the pieces themselves are checked once, at start. A level that
// takes a piece's name goes the whole way instead: CheckContent over a content folder holding
// it and the shipped pieces it names.

#include "FuzzSupport.h"
#include "KeptPieces.h"

#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"
#include "game/flow/LevelChecker.h"

#include <filesystem>
#include <set>

namespace {

using namespace tb;
namespace fs = std::filesystem;

const std::string kFileName = "content/levels/Fuzz.json";

void CheckNamed(const std::vector<ContentError>& errors) {
  for (const ContentError& e : errors) {
    if (e.File.empty()) fuzz::Fail("a problem without its file: " + e.ToString());
  }
}

/// The checker's checks of one template file as CheckContent makes them: the JSON read again,
/// and the tree its "template" names.
void CheckTemplate(const std::string& fileName, std::string_view text, TemplateLibrary& templates, std::vector<ContentError>& out) {
  std::vector<ContentError> ignored;  // the loader's own check reports these
  std::optional<Json> doc = ContentJson::Parse(text, ContentErrorSink{"", &ignored});
  if (!doc || !doc->is_object()) return;
  auto name = doc->find("template");
  auto root = doc->find("root");
  if (name == doc->end() || !name->is_string() || root == doc->end()) return;
  if (GameObject* built = templates.Find(name->get<std::string>())) LevelChecker::CheckTree(fileName, *root, "root", *built, out);
}

/// The whole way: a content folder of the fuzzed level and the pieces it names, checked.
void CheckFolder(std::string_view text) {
  static const fs::path content = [] {
    fs::path dir = fuzz::ScratchDir() / "content";
    fs::create_directories(dir / "levels");
    return dir;
  }();
  // The folder holds the pieces this input names; most inputs name the same ones as the last.
  static std::set<std::string> present;
  std::set<std::string> wanted;
  for (const auto& piece : fuzz::PiecesNamedIn(text)) {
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
  fuzz::WriteFile(content / "levels" / "Fuzz.json", text);
  CheckNamed(LevelChecker::CheckContent(content));
}

fuzz::KeptPieces& CheckedPieces() {
  static fuzz::KeptPieces& kept = [] () -> fuzz::KeptPieces& {
    fuzz::KeptPieces& pieces = fuzz::KeptPieces::Get();
    std::vector<ContentError> errors;
    for (const TemplateLibrary::Source& piece : fuzz::ShippedPieces()) CheckTemplate(piece.FileName, piece.Text, pieces.Templates(), errors);
    CheckNamed(errors);
    return pieces;
  }();
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::KeptPieces& kept = CheckedPieces();
  const TemplateLibrary::Source fuzzed{kFileName, std::string(fuzz::AsText(data, size))};
  const fuzz::KeptPieces::Loaded loaded = kept.Load(fuzzed);
  if (loaded.StandsIn) {
    kept.Unload(loaded);
    CheckFolder(fuzzed.Text);
    return 0;
  }
  std::vector<ContentError> errors = loaded.Errors;
  CheckTemplate(kFileName, fuzzed.Text, kept.Templates(), errors);
  CheckNamed(errors);
  kept.Unload(loaded);
  return 0;
}
