#pragma once
// Where the game's content lives (scenes, level and piece templates), and how content files
// are named in messages.
//
//   <content>/scenes/<Name>.json     one scene per file, loaded by scene name
//   <content>/templates/**.json      piece and rider templates, one per file
//   <content>/levels/**.json         level templates, one per file
//
// The build defines TUBULAR_CONTENT_DIR as the source tree's content folder; the app may point
// elsewhere (a flag) with SetDir.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class ContentPaths {
 public:
  /// The content folder: the one given to SetDir, else the build's TUBULAR_CONTENT_DIR.
  static std::filesystem::path Dir();
  /// Uses `dir` as the content folder from now on; an empty path restores the build's folder.
  static void SetDir(std::filesystem::path dir);

  /// The folders whose JSON files are templates, in loading order.
  static std::vector<std::filesystem::path> TemplateDirs(const std::filesystem::path& contentDir);
  /// The file of scene `name`, or nothing when the name would leave the scenes folder
  /// (absolute, "..", backslashes, empty).
  static std::optional<std::filesystem::path> SceneFile(const std::filesystem::path& contentDir, std::string_view name);
  /// Every .json file under `dir` (any depth), sorted by path; none when `dir` is missing.
  static std::vector<std::filesystem::path> JsonFilesUnder(const std::filesystem::path& dir);

  /// How messages name `file`: "content/levels/level1.json" for a file inside `contentDir`
  /// (the folder's own name first), else the path as given.
  static std::string DisplayName(const std::filesystem::path& file, const std::filesystem::path& contentDir);
};

}  // namespace tb
