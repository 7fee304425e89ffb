// levelcheck: lists every problem of the game's content (scenes, level and piece templates),
// one line each with the file and the JSON path, without running the game.
//
//   levelcheck [--content DIR | DIR]   default: the game's content folder
//
// Exit status: 0 when the content is clean, 1 when problems were found, 2 for bad arguments.

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "game/flow/LevelChecker.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void Usage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "Usage: %s [--content DIR | DIR]\n\n"
               "Checks the game's scenes, level templates and piece templates in DIR (default:\n"
               "%s) and prints one line per problem: file, JSON path, what is wrong.\n"
               "Exit status: 0 clean, 1 problems found, 2 bad arguments.\n",
               program, tb::ContentPaths::Dir().string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tb;
  const char* program = argc > 0 ? argv[0] : "levelcheck";
  std::filesystem::path contentDir = ContentPaths::Dir();
  bool chosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout, program);
      return 0;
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
    if (chosen) {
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
    chosen = true;
  }

  // Everything the content may name, as the game registers it (the meshes of its mesh files
  // too, which are read from the content folder in use).
  ContentPaths::SetDir(contentDir);
  RegisterAppContent(contentDir);

  const std::vector<ContentError> problems = LevelChecker::CheckContent(contentDir);
  for (const ContentError& e : problems) std::printf("%s\n", e.ToString().c_str());
  if (problems.empty()) {
    std::printf("%s: no problems\n", contentDir.string().c_str());
    return 0;
  }
  std::fprintf(stderr, "%zu problem%s\n", problems.size(), problems.size() == 1 ? "" : "s");
  return 1;
}
