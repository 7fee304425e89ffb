#include "engine/ContentPaths.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tb {

namespace fs = std::filesystem;

namespace {
// The content folder chosen by the app's flag; empty means the default one. Set once at
// start-up, before any content is read.
fs::path& OverrideDir() {
  static fs::path dir;
  return dir;
}

// The folder of the running program. Linux names it in /proc; elsewhere there is none and the
// build's folder serves.
fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}
}  // namespace

fs::path ContentPaths::Dir() {
  const fs::path& o = OverrideDir();
  return o.empty() ? DefaultDir() : o;
}

void ContentPaths::SetDir(fs::path dir) { OverrideDir() = std::move(dir); }

fs::path ContentPaths::InstalledDir() {
  const fs::path folder = ProgramFolder();
  return folder.empty() ? fs::path() : (folder.parent_path() / "share" / "tubular");
}

fs::path ContentPaths::DefaultDir() {
  // Looked up once: the program does not move while it runs. An installed program never
  // reads the tree it was built from, even when that tree is still there.
  static const fs::path dir = [] {
    const fs::path installed = InstalledDir();
    if (!installed.empty() && CheckDir(installed).empty()) return installed;
    return fs::path(TUBULAR_CONTENT_DIR);
  }();
  return dir;
}

std::string ContentPaths::CheckDir(const fs::path& dir) {
  if (dir.empty()) return "needs a folder";
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (ec || !fs::exists(status)) return fmt::format("{0} does not exist", dir.string());
  if (!fs::is_directory(status)) return fmt::format("{0} is not a folder", dir.string());
  if (!fs::is_directory(dir / "scenes", ec)) {
    return fmt::format("{0} is not a content folder: it has no scenes/ folder (expected scenes/, levels/ and templates/)", dir.string());
  }
  // A folder the program may not list would fail later file by file; say it once here.
  fs::directory_iterator probe(dir / "scenes", ec);
  if (ec) return fmt::format("{0} cannot be read: {1}", (dir / "scenes").string(), ec.message());
  return "";
}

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
