// voxelize: builds voxel creature templates from their descriptions.
//
//   voxelize [CREATURE.json ...] [--all] [-o OUT.json] [--content DIR]
//
// Reads the palette (DIR/creatures/Palette.json), paints DIR/textures/VoxelPalette.png, writes
// one voxel piece template per palette colour (DIR/templates/voxel/cells/VoxelCell<N>.json)
// and, for each creature file, its template (DIR/templates/voxel/<Name>.json, or OUT.json).
// The creature format is described in src/game/voxel/Voxelizer.h.
//
// Exit codes: 0 written, 1 a file could not be read or written, 2 bad arguments.

#include "app/ToolArguments.h"
#include "engine/ContentFormat.h"
#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"
#include "game/voxel/VoxelAssets.h"
#include "game/voxel/Voxelizer.h"
#include "render/TextureFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tb;

// Runs in one pass: parse the arguments, read the palette, write what depends on the palette
// alone, then turn each creature file into a template. The palette comes first because every
// creature is voxelized against it, so a palette that fails to load ends the run, while a broken
// creature only marks the exit status and lets the rest go on. Reading steps collect their
// problems in a ContentError list that main prints on failure. Template files go through
// WriteText, which leaves a file with identical content untouched.
constexpr int kBadFile = 1;

constexpr const char* kUsage =
    "usage: voxelize [CREATURE.json ...] [--all] [-o OUT.json] [--content DIR]\n"
    "  Voxelizes each creature description into a voxel creature template.\n"
    "  --all           every creature of DIR/creatures (Palette.json excepted)\n"
    "  -o OUT.json     where to write the template (one creature only; default\n"
    "                  DIR/templates/voxel/<Name>.json)\n"
    "  --content DIR   the content folder (default: the game's)\n"
    "  Always writes the palette texture and the per-colour voxel piece templates.\n";

// What the command line asked for. An empty Creatures list is valid: the palette texture and the
// cell templates are still written.
struct Arguments {
  std::vector<fs::path> Creatures;
  bool All = false;
  // Empty means each creature goes to its default place under Content.
  fs::path Out;
  fs::path Content = ContentPaths::Dir();
  bool Help = false;
};

// Returns nullopt with `error` filled in when the arguments are bad. The loop does not stop to
// check each flag; a failure is remembered by `in` and looked at once the loop is done.
std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments a;
  ToolArguments in(argc, argv);
  while (in.Next()) {
    const std::string& arg = in.Arg();
    if (arg == "--help" || arg == "-h") a.Help = true;
    else if (arg == "--all") a.All = true;
    else if (arg == "-o" || arg == "--out") in.Path(a.Out);
    else if (arg == "--content") in.Path(a.Content);
    else if (in.IsFlag()) in.UnknownFlag();
    else a.Creatures.emplace_back(arg);
  }
  // Help skips these checks, so it works even when the content folder is missing.
  if (!in.Failed() && !a.Help && in.RequireFolder(a.Content)) {
    std::error_code ec;
    if (a.All) {
      for (const auto& entry : fs::directory_iterator(a.Content / "creatures", ec)) {
        if (entry.path().extension() == ".json" && entry.path().stem() != "Palette") a.Creatures.push_back(entry.path());
      }
      // Directory iteration has no fixed order; sorting keeps the processing and printing order
      // the same between runs. Files named on the command line are sorted in with the rest.
      std::sort(a.Creatures.begin(), a.Creatures.end());
    }
    // Counted after --all has been expanded, so --all with -o passes only when the list ends up
    // holding exactly one file.
    if (!a.Out.empty() && a.Creatures.size() != 1) in.Fail("-o needs exactly one creature file");
  }
  if (in.Failed()) {
    error = in.Error();
    return std::nullopt;
  }
  return a;
}

// Reading and parsing report through the same sink, so the caller gets nullopt for either failure
// and finds the reason in `errors`.
std::optional<Json> ReadJson(const fs::path& file, std::vector<ContentError>& errors) {
  const ContentErrorSink sink{file.string(), &errors};
  const std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  if (!text) return std::nullopt;
  return ContentJson::Parse(*text, sink);
}

/// Writes `text` unless the file already holds it; false (with a message) when it cannot.
bool WriteText(const fs::path& file, const std::string& text) {
  // The result is not checked here: without the folder, opening the temporary file below fails and
  // is reported there.
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  {
    // The inner block closes this stream before the rename, since Windows can refuse to replace a
    // file that is still open.
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == text) return true;
    }
  }
  // Written beside and renamed over, so that a failed write never leaves half a template.
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings out errors from buffered writes, such as a full disk, and also catches a
    // stream that never opened.
    if (!out.flush()) {
      std::fprintf(stderr, "voxelize: cannot write %s\n", tmp.string().c_str());
      fs::remove(tmp, ec);
      return false;
    }
  }
  // A successful rename clears `ec`, so an error left from create_directories cannot be mistaken
  // for one here.
  fs::rename(tmp, file, ec);
  if (ec) {
    std::fprintf(stderr, "voxelize: cannot write %s: %s\n", file.string().c_str(), ec.message().c_str());
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

void Report(const std::vector<ContentError>& errors) {
  for (const ContentError& e : errors) std::fprintf(stderr, "%s\n", e.ToString().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Arguments> args = Parse(argc, argv, error);
  if (!args) {
    return ReportBadArguments("voxelize", error, kUsage);
  }
  if (args->Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  std::vector<ContentError> errors;
  const fs::path paletteFile = args->Content / "creatures" / "Palette.json";
  std::optional<VoxelPalette> palette;
  if (std::optional<Json> json = ReadJson(paletteFile, errors)) {
    palette = Voxelizer::ReadPalette(*json, ContentErrorSink{paletteFile.string(), &errors});
  }
  if (!palette) {
    Report(errors);
    return kBadFile;
  }

  // The palette's texture and its voxel pieces.
  const auto texture = Voxelizer::PaletteTexture(*palette);
  const fs::path png = args->Content / "textures" / (std::string(VoxelAssets::PaletteTextureName) + ".png");
  std::error_code ec;
  fs::create_directories(png.parent_path(), ec);
  if (!TextureFile::SavePng(png, texture->Width(), texture->Height(), texture->Bytes())) return kBadFile;
  // A cell's number is its position in palette->Names: three colours give cells 0, 1 and 2.
  // Reordering the palette therefore changes which colour a cell file stands for.
  for (int cell = 0; cell < static_cast<int>(palette->Names.size()); ++cell) {
    const fs::path file = args->Content / "templates" / "voxel" / "cells" / (VoxelAssets::CellName(cell) + ".json");
    const std::string text = "// Generated by tools/voxelize: one voxel of palette colour " + palette->Names[static_cast<size_t>(cell)] +
                             ".\n" + ContentFormat::Dump(Voxelizer::CellTemplateJson(cell));
    if (!WriteText(file, text)) return kBadFile;
  }
  std::printf("palette: %zu colours -> %s\n", palette->Names.size(), png.string().c_str());

  int status = 0;
  for (const fs::path& file : args->Creatures) {
    // A fresh list for each creature, so a report holds only that file's problems.
    std::vector<ContentError> found;
    std::optional<VoxelizedCreature> creature;
    if (std::optional<Json> json = ReadJson(file, found)) {
      creature = Voxelizer::Voxelize(*json, *palette, ContentErrorSink{file.string(), &found});
    }
    if (!creature) {
      Report(found);
      status = kBadFile;
      continue;
    }
    // Parse has made sure that Out comes with a single creature, so no two templates can land on
    // the same -o path.
    const fs::path out = args->Out.empty() ? args->Content / "templates" / "voxel" / (creature->Name + ".json") : args->Out;
    const std::string text = "// Generated by tools/voxelize from " + file.filename().string() +
                             "; edit the creature file and run the tool again.\n" +
                             ContentFormat::Dump(Voxelizer::TemplateJson(*creature));
    if (!WriteText(out, text)) {
      status = kBadFile;
      continue;
    }
    // Counted voxels are those that are not back voxels: 500 in total with 120 back prints 380
    // counted.
    const int total = creature->VoxelCount(), back = creature->BackCount();
    std::printf("%s: %d voxels (%d back, %d counted) in %zu parts, %zu cut planes -> %s\n", creature->Name.c_str(), total, back,
                total - back, creature->Parts.size(), creature->Planes.size(), out.string().c_str());
  }
  return status;
}
