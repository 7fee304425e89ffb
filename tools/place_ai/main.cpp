// place_ai: puts the AI riders of a level template onto its tube, as the level author's
// placement step does, and prints where they went.
//
//   place_ai LEVEL.json [--rotate DEG] [--content DIR]
//
// Reads the level; runs nothing of it but the components' own set-up; writes nothing.
// Exit codes: 0 placed, 1 the level could not be read or placed, 2 bad arguments.

#include "AIPlacement.h"

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr int kBadArguments = 2;
constexpr int kBadLevel = 1;

constexpr const char* kUsage =
    "usage: place_ai LEVEL.json [--rotate DEG] [--content DIR]\n"
    "  Places every AI rider of the level template onto its tube (turned DEG degrees more\n"
    "  around it) and prints each placed object's path, \"position\" and \"rotation\" as JSON\n"
    "  to paste into the level. The file is only read.\n"
    "  --content DIR   the content folder whose templates the level uses (default: the game's)\n";

struct Arguments {
  std::string Level;
  int Rotate = 0;
  std::string Content;
  bool Help = false;
};

std::optional<int> ParseDegrees(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + (!text.empty() && text[0] == '+' ? 1 : 0), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value < -3600 || value > 3600) return std::nullopt;
  return value;
}

/// The arguments, or nothing with `error` set.
std::optional<Arguments> Parse(const std::vector<std::string_view>& args, std::string& error) {
  Arguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&](std::string_view flag) -> std::optional<std::string_view> {
      if (arg.size() > flag.size() && arg.substr(0, flag.size()) == flag && arg[flag.size()] == '=') return arg.substr(flag.size() + 1);
      if (arg != flag) return std::nullopt;
      // "--rotate --content DIR" lacks the degrees; "-5" is a value.
      if (i + 1 >= args.size() || args[i + 1].substr(0, 2) == "--") {
        error = std::string(flag) + " needs a value";
        return std::string_view();
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      a.Help = true;
    } else if (auto deg = value("--rotate")) {
      if (!error.empty()) return std::nullopt;
      const std::optional<int> d = ParseDegrees(*deg);
      if (!d) {
        error = "--rotate expects whole degrees between -3600 and 3600, got \"" + std::string(*deg) + "\"";
        return std::nullopt;
      }
      a.Rotate = *d;
    } else if (auto dir = value("--content")) {
      if (!error.empty()) return std::nullopt;
      if (dir->empty()) {
        error = "--content needs a folder";
        return std::nullopt;
      }
      a.Content = std::string(*dir);
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown flag " + std::string(arg);
      return std::nullopt;
    } else if (a.Level.empty()) {
      a.Level = std::string(arg);
    } else {
      error = "one level file at a time (got \"" + a.Level + "\" and \"" + std::string(arg) + "\")";
      return std::nullopt;
    }
  }
  if (!a.Help && a.Level.empty()) {
    error = "no level file given";
    return std::nullopt;
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tb;
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  const std::optional<Arguments> parsed = Parse(args, error);
  if (!parsed) {
    std::fprintf(stderr, "place_ai: %s (try --help)\n", error.c_str());
    return kBadArguments;
  }
  if (parsed->Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  // The components' own lines (set-up chatter) would mix with the JSON: keep them quiet.
  Log::SetEchoToConsole(false);
  const std::filesystem::path content = parsed->Content.empty() ? ContentPaths::Dir() : std::filesystem::path(parsed->Content);
  std::error_code ec;
  if (!std::filesystem::is_directory(content, ec)) {
    std::fprintf(stderr, "place_ai: --content %s is not a folder\n", content.string().c_str());
    return kBadArguments;
  }
  ContentPaths::SetDir(content);
  RegisterAppContent(content);

  const AIPlacementResult result = PlaceLevelAI(parsed->Level, content, parsed->Rotate);
  if (!result.Ok) {
    std::fprintf(stderr, "place_ai: %s\n", result.Error.c_str());
    return kBadLevel;
  }
  std::fputs(result.Report.c_str(), stdout);
  std::fprintf(stderr, "place_ai: %d AI rider%s placed\n", result.Riders, result.Riders == 1 ? "" : "s");
  return 0;
}
