#include "engine/DataDir.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tb {

namespace fs = std::filesystem;

namespace {

// An environment folder counts only when set to an absolute path: a relative XDG_DATA_HOME
// would put the saves wherever the game happened to be started.
fs::path AbsoluteEnvPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return {};
  fs::path path(value);
  return path.is_absolute() ? path : fs::path();
}

// Creates every missing folder of `dir` as 0700 (the saves are the player's own; the umask may
// only take rights away). Folders that already exist keep their rights.
std::string MakePrivateFolders(const fs::path& dir) {
  fs::path built;
  for (const fs::path& part : dir) {
    built /= part;
    struct stat info {};
    if (::stat(built.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fmt::format("{} is not a folder", built.string());
      continue;
    }
    if (errno != ENOENT) return fmt::format("cannot reach {}: {}", built.string(), std::strerror(errno));
    if (::mkdir(built.c_str(), S_IRWXU) != 0 && errno != EEXIST)
      return fmt::format("cannot create {}: {}", built.string(), std::strerror(errno));
  }
  return {};
}

}  // namespace

DataDirResult ResolveDataDir(const std::string& overrideDir) {
  fs::path dir;
  if (!overrideDir.empty()) {
    std::error_code ec;
    dir = fs::absolute(fs::path(overrideDir), ec);
    if (ec) return {{}, fmt::format("Cannot use the data folder {}: {}", overrideDir, ec.message())};
  } else if (fs::path xdg = AbsoluteEnvPath("XDG_DATA_HOME"); !xdg.empty()) {
    dir = xdg / "tubular";
  } else if (fs::path home = AbsoluteEnvPath("HOME"); !home.empty()) {
    dir = home / ".local" / "share" / "tubular";
  } else {
    return {{}, "Cannot find a data folder: neither XDG_DATA_HOME nor HOME is set; give one with --data-dir"};
  }
  dir = dir.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part; drop it so the path names the folder.
  if (!dir.has_filename() && dir.has_parent_path() && dir != dir.root_path()) dir = dir.parent_path();
  if (std::string problem = MakePrivateFolders(dir); !problem.empty())
    return {{}, fmt::format("Cannot use the data folder {}: {}", dir.string(), problem)};
  return {dir, {}};
}

}  // namespace tb
