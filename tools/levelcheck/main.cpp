// levelcheck: lists every problem of the game's content (scenes, level and piece templates),
// one line each with the file and the JSON path, without running the game.
//
//   levelcheck [--content DIR | DIR] [--map OUT_DIR]
//
// The content folder defaults to the game's own. --map also draws a map of every level into
// OUT_DIR/<Template>.png, with the problems marked where they are.
//
// Exit status: 0 when the content is clean, 1 when problems were found, 2 for bad arguments.

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "game/flow/LevelChecker.h"
#include "game/flow/LevelMap.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

void Usage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "Usage: %s [--content DIR | DIR] [--map OUT_DIR]\n\n"
               "Checks the game's scenes, level templates and piece templates in DIR (default:\n"
               "%s) and prints one line per problem: file, JSON path, what is wrong.\n"
               "  --map OUT_DIR  also draw a map of every level as OUT_DIR/<Template>.png: the track from\n"
               "                 above and unrolled, its pieces by kind and colour, the problems marked\n"
               "Exit status: 0 clean, 1 problems found, 2 bad arguments or a folder the maps cannot go to.\n",
               program, tb::ContentPaths::Dir().string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tb;
  const char* program = argc > 0 ? argv[0] : "levelcheck";
  std::filesystem::path contentDir = ContentPaths::Dir();
  std::optional<std::filesystem::path> mapDir;
  bool contentGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout, program);
      return 0;
    }
    if (arg == "--map") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "%s: --map needs the folder to write the maps to\n", program);
        return 2;
      }
      mapDir = argv[++i];
      continue;
    }
    std::string dir = arg;
    if (arg == "--content" || arg.rfind("--content=", 0) == 0) {
      if (arg == "--content") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "%s: --content needs a folder\n", program);
          return 2;
        }
        dir = argv[++i];
      } else {
        dir = arg.substr(std::string("--content=").size());
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "%s: unknown flag %s\n", program, arg.c_str());
      Usage(stderr, program);
      return 2;
    }
    if (contentGiven) {
      std::fprintf(stderr, "%s: expected one content folder, got a second: %s\n", program, dir.c_str());
      Usage(stderr, program);
      return 2;
    }
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
      std::fprintf(stderr, "%s: %s is not a folder\n", program, dir.c_str());
      return 2;
    }
    contentDir = dir;
    contentGiven = true;
  }
  // The map folder is tried before the long checks, so that a typo costs nothing.
  if (mapDir) {
    std::error_code ec;
    std::filesystem::create_directories(*mapDir, ec);
    if (!std::filesystem::is_directory(*mapDir, ec)) {
      std::fprintf(stderr, "%s: cannot write maps to %s: %s\n", program, mapDir->string().c_str(),
                   ec ? ec.message().c_str() : "it is not a folder");
      return 2;
    }
  }

  // Everything the content may name, as the game registers it (the meshes of its mesh files
  // too, which are read from the content folder in use).
  ContentPaths::SetDir(contentDir);
  RegisterAppContent(contentDir);

  const std::vector<ContentError> problems = LevelChecker::CheckContent(contentDir);
  for (const ContentError& e : problems) std::printf("%s\n", e.ToString().c_str());
  if (mapDir) {
    std::vector<std::filesystem::path> written;
    std::string error;
    const bool ok = LevelMap::WriteAll(contentDir, *mapDir, problems, written, error);
    for (const std::filesystem::path& file : written) std::printf("map %s\n", file.string().c_str());
    if (!ok) {
      std::fprintf(stderr, "%s: cannot write maps to %s: %s\n", program, mapDir->string().c_str(), error.c_str());
      return 2;
    }
  }
  if (problems.empty()) {
    std::printf("%s: no problems\n", contentDir.string().c_str());
    return 0;
  }
  std::fprintf(stderr, "%zu problem%s\n", problems.size(), problems.size() == 1 ? "" : "s");
  return 1;
}
