// levelcheck: lists every problem of the game's content (scenes, level and piece templates),
// one line each with the file and the JSON path, without running the game.
//
//   levelcheck [CONTENT_DIR]      default: the source tree's content folder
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
               "Usage: %s [CONTENT_DIR]\n\n"
               "Checks the game's scenes, level templates and piece templates in CONTENT_DIR (default:\n"
               "%s) and prints one line per problem: file, JSON path, what is wrong.\n"
               "Exit status: 0 clean, 1 problems found, 2 bad arguments.\n",
               program, tb::ContentPaths::Dir().string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tb;
  const char* program = argc > 0 ? argv[0] : "levelcheck";
  std::filesystem::path contentDir = ContentPaths::Dir();
  if (argc > 2) {
    std::fprintf(stderr, "%s: expected at most one content folder, got %d arguments\n", program, argc - 1);
    Usage(stderr, program);
    return 2;
  }
  if (argc == 2) {
    const std::string arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout, program);
      return 0;
    }
    if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "%s: unknown flag %s\n", program, arg.c_str());
      Usage(stderr, program);
      return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(arg, ec)) {
      std::fprintf(stderr, "%s: %s is not a folder\n", program, arg.c_str());
      return 2;
    }
    contentDir = arg;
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
