/*
 * Prepares what fuzz runs share and works out which shipped templates an input can reach. Setup
 * and loading sit in function-local statics, so the first call pays for them and later calls reuse
 * the result. Template selection builds in layers: the small pieces are read from the content
 * folder, an index records which piece mentions which, and each input's text is then matched
 * against that index. Pieces are known by their position in the loaded list, so the index and the
 * list must keep the same order. Broken preconditions end in an abort, not an error return.
 */
#include "FuzzSupport.h"

#include "engine/ComponentRegistry.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "game/flow/GameSetup.h"
#include "physics/PhysicsComponents.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderComponents.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace tb::fuzz {

namespace fs = std::filesystem;

void RegisterContentTypes() {
  static const bool done = [] {
    Log::SetEchoToConsole(false);
    RegisterEngineComponents();
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterUiComponents();
    RegisterGameComponents();
    RegisterGameAssets();
    RegisterGameTags();
    return true;
  }();
  (void)done;
}

namespace {
fs::path MakeScratch() {
  // /dev/shm keeps the many small writes off the disk when it is there.
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "tubular-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
  // An atexit handler cannot capture, so the path has to be static. It is constructed before the
  // handler is registered, and is therefore destroyed only after the handler has run.
  static fs::path made;
  made = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(made, ec);
  });
  return made;
}
}  // namespace

const fs::path& ScratchDir() {
  static const fs::path dir = MakeScratch();
  return dir;
}

void EmptyFolder(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this check covers it too.
  if (!out) Fail("cannot write a scratch file");
}

void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

const std::vector<TemplateLibrary::Source>& ShippedPieces() {
  constexpr uintmax_t Largest = 3000;  // bytes: the gates, the cube runner's pieces, sparks, triggers
  static const std::vector<TemplateLibrary::Source> pieces = [] {
    std::vector<TemplateLibrary::Source> out;
    const fs::path content = ContentPaths::Dir();
    for (const char* folder : {"cube", "skate", "spline_skater", "voxel_ending"}) {
      for (const fs::path& file : ContentPaths::JsonFilesUnder(content / "templates" / folder)) {
        // Bigger pieces (the riders' rigs, obstacles, rails) would take most of every run.
        std::error_code ec;
        // On error file_size returns the largest uintmax_t, so an unreadable file is skipped here
        // as well.
        if (fs::file_size(file, ec) > Largest) continue;
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out.push_back({ContentPaths::DisplayName(file, content), std::move(text)});
      }
    }
    if (out.empty()) Fail("no shipped templates found under " + content.string());
    return out;
  }();
  return pieces;
}

namespace {

/// Each shipped piece's template name as it stands quoted in a file, and the pieces it names.
struct PieceNames {
  std::vector<std::string> Quoted;
  std::vector<std::vector<size_t>> Uses;
};

const PieceNames& Names() {
  static const PieceNames names = [] {
    PieceNames out;
    const auto& pieces = ShippedPieces();
    for (const auto& piece : pieces) {
      // With exceptions off, malformed JSON gives a discarded value that is no object, so it ends
      // in the Fail below.
      const auto doc = nlohmann::json::parse(piece.Text, nullptr, false, true);
      std::string name = doc.is_object() && doc.contains("template") && doc["template"].is_string() ? doc["template"].get<std::string>() : "";
      if (name.empty()) Fail("a shipped piece without its template name: " + piece.FileName);
      // dump adds the quotes and escapes, so a piece called Gate is not found inside "BigGate".
      out.Quoted.push_back(nlohmann::json(name).dump());
    }
    // A second pass, because a piece may name one that comes later in the list.
    for (const auto& piece : pieces) {
      std::vector<size_t> uses;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (piece.Text.find(out.Quoted[i]) != std::string::npos) uses.push_back(i);
      }
      out.Uses.push_back(std::move(uses));
    }
    return out;
  }();
  return names;
}

}  // namespace

std::vector<TemplateLibrary::Source> PiecesNamedIn(std::string_view text) {
  const auto& pieces = ShippedPieces();
  const PieceNames& names = Names();
  std::vector<bool> needed(pieces.size(), false);
  std::vector<size_t> todo;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (text.find(names.Quoted[i]) != std::string_view::npos) {
      needed[i] = true;
      todo.push_back(i);
    }
  }
  // Follows names until nothing new turns up. Flags are set before pushing, so each piece is
  // queued at most once and cycles end: if the text names A, A names B and B names A, the result
  // is A and B.
  while (!todo.empty()) {
    const size_t at = todo.back();
    todo.pop_back();
    for (size_t used : names.Uses[at]) {
      if (!needed[used]) {
        needed[used] = true;
        todo.push_back(used);
      }
    }
  }
  std::vector<TemplateLibrary::Source> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (needed[i]) out.push_back(pieces[i]);
  }
  return out;
}

}  // namespace tb::fuzz
