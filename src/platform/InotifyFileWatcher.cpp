#include "platform/InotifyFileWatcher.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace tb {

namespace fs = std::filesystem;

#ifdef __linux__

namespace {
// What a saved, renamed or removed file looks like to inotify. Plain writes are left out: a
// file is reported once it is closed, so a half-written file is never read.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
constexpr uint32_t kDirEvents = kFileEvents | IN_DELETE_SELF | IN_ONLYDIR;
}  // namespace

std::unique_ptr<InotifyFileWatcher> InotifyFileWatcher::Open(const fs::path& folder, std::string& error) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    error = std::string("inotify is not available: ") + std::strerror(errno);
    return nullptr;
  }
  auto watcher = std::make_unique<InotifyFileWatcher>(Key(), fd, folder);
  if (!watcher->WatchTree(folder, nullptr)) {
    error = std::string("inotify cannot watch ") + folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return watcher;
}

InotifyFileWatcher::~InotifyFileWatcher() {
  if (_fd >= 0) ::close(_fd);
}

bool InotifyFileWatcher::WatchTree(const fs::path& dir, std::set<fs::path>* changed) {
  const int wd = ::inotify_add_watch(_fd, dir.c_str(), kDirEvents);
  if (wd < 0) return false;
  _dirs[wd] = dir;
  std::error_code ec;
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) {
      if (!WatchTree(it->path(), changed)) return false;
    } else if (changed && it->is_regular_file(typeEc)) {
      // A folder moved or copied in brings files whose own events came before its watch.
      changed->insert(it->path());
    }
  }
  return true;
}

std::vector<fs::path> InotifyFileWatcher::TakeChanges() {
  std::set<fs::path> changed;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(_fd, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: say that anything may have changed.
        changed.insert(_folder);
        continue;
      }
      if (event.mask & IN_IGNORED) {
        _dirs.erase(event.wd);
        continue;
      }
      auto dir = _dirs.find(event.wd);
      if (dir == _dirs.end() || event.len == 0) continue;
      const fs::path path = dir->second / name;
      if (event.mask & IN_ISDIR) {
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
          if (!WatchTree(path, &changed)) changed.insert(_folder);
        } else if (event.mask & IN_MOVED_FROM) {
          changed.insert(path);  // its files went with it
        }
        continue;
      }
      // A file created empty is reported when it is closed after writing.
      if (event.mask & IN_CREATE) continue;
      changed.insert(path);
    }
  }
  return {changed.begin(), changed.end()};
}

#else

std::unique_ptr<InotifyFileWatcher> InotifyFileWatcher::Open(const fs::path&, std::string& error) {
  error = "inotify is Linux's alone";
  return nullptr;
}
InotifyFileWatcher::~InotifyFileWatcher() = default;
bool InotifyFileWatcher::WatchTree(const fs::path&, std::set<fs::path>*) { return false; }
std::vector<fs::path> InotifyFileWatcher::TakeChanges() { return {}; }

#endif

}  // namespace tb
