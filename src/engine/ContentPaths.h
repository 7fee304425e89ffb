#pragma once
// Where the game's content lives (scenes, level and piece templates), and how content files
// are named in messages.
//
//   <content>/scenes/<Name>.json     one scene per file, loaded by scene name
//   <content>/templates/**.json      piece and rider templates, one per file
//   <content>/levels/**.json         level templates, one per file
//
// Which folder is the content: the one the app chose (its --content flag), else the installed
// content beside the program (<prefix>/share/tubular for <prefix>/bin/tubular, as installed by
// `cmake --install` or the .deb), else the source tree's content folder the build names in
// TUBULAR_CONTENT_DIR (a program run from its build tree).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class ContentPaths {
 public:
  /// The content folder: the one given to SetDir, else DefaultDir().
  static std::filesystem::path Dir();
  /// Uses `dir` as the content folder from now on; an empty path restores DefaultDir().
  static void SetDir(std::filesystem::path dir);
  /// The content folder when none is chosen: InstalledDir() when that is a content folder,
  /// else the build's TUBULAR_CONTENT_DIR.
  static std::filesystem::path DefaultDir();
  /// Where an installed program keeps its content: ../share/tubular from the folder of the
  /// running program (empty when the program's own path cannot be read).
  static std::filesystem::path InstalledDir();
  /// Why `dir` cannot serve as a content folder ("" when it can): it is missing, not a
  /// folder, or has no scenes/ folder.
  static std::string CheckDir(const std::filesystem::path& dir);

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
