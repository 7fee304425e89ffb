#pragma once
// What every fuzz target shares: the game's content types registered once, a quiet log, and
// a private scratch folder for the targets that read real files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tb::fuzz {

/// Registers every component, asset, tag and layer the shipped content uses and silences the
/// log's console echo (the targets read thousands of broken files). Safe to call every run.
void RegisterContentTypes();

/// A folder of this process only, made on first use and removed at exit.
const std::filesystem::path& ScratchDir();

/// Removes everything inside `dir`, keeping `dir` itself.
void EmptyFolder(const std::filesystem::path& dir);

/// Writes `bytes` to `file`, replacing it.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

/// The fuzzer's input as text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Stops the run with a message the fuzzer reports as a crash: an invariant of the reader broke.
[[noreturn]] void Fail(std::string_view what);

}  // namespace tb::fuzz

#include "engine/TemplateLibrary.h"

#include <vector>

namespace tb::fuzz {

/// The small shipped piece templates (content/templates/: the gates, the cube runner's pieces,
/// sparks, triggers), read once, named "content/templates/...": what fuzzed levels instance.
/// The bigger ones (creatures, riders' rigs, obstacles) are left out: building them would take
/// most of every run.
const std::vector<TemplateLibrary::Source>& ShippedPieces();

/// Of ShippedPieces(), the ones `text` can use: those whose template name it holds as a JSON
/// string, and the ones those name in turn. The rest could only be built beside it, the same
/// way on every run, so leaving them out spares the fuzzer that work on each input.
std::vector<TemplateLibrary::Source> PiecesNamedIn(std::string_view text);

}  // namespace tb::fuzz
