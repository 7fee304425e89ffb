#include "engine/ContentPaths.h"

#include <algorithm>

namespace tb {

namespace fs = std::filesystem;

namespace {
// The content folder chosen by the app's flag; empty means the build's folder. Set once at
// start-up, before any content is read.
fs::path& OverrideDir() {
  static fs::path dir;
  return dir;
}
}  // namespace

fs::path ContentPaths::Dir() {
  const fs::path& o = OverrideDir();
  return o.empty() ? fs::path(TUBULAR_CONTENT_DIR) : o;
}

void ContentPaths::SetDir(fs::path dir) { OverrideDir() = std::move(dir); }

std::vector<fs::path> ContentPaths::TemplateDirs(const fs::path& contentDir) {
  return {contentDir / "templates", contentDir / "levels"};
}

std::optional<fs::path> ContentPaths::SceneFile(const fs::path& contentDir, std::string_view name) {
  // Scene names come from code and from content (a scene field), so a name must not be able
  // to reach a file outside the scenes folder.
  if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path relative(name);
  if (relative.is_absolute() || relative.has_root_name()) return std::nullopt;
  for (const fs::path& part : relative) {
    if (part == ".." || part == "." || part.empty()) return std::nullopt;
  }
  return contentDir / "scenes" / fs::path(std::string(name) + ".json");
}

std::vector<fs::path> ContentPaths::JsonFilesUnder(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ContentPaths::DisplayName(const fs::path& file, const fs::path& contentDir) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(contentDir, ec);
  const fs::path full = ec ? file : fs::weakly_canonical(file, ec);
  if (!ec && !base.empty()) {
    const fs::path rel = full.lexically_relative(base);
    if (!rel.empty() && *rel.begin() != "..") {
      fs::path name = base.filename();
      if (name.empty()) name = base.parent_path().filename();
      return (name / rel).generic_string();
    }
  }
  return file.generic_string();
}

}  // namespace tb
