/*
 * Finds changed files by comparing two snapshots of the folder tree, each a map from path to
 * modification time and size. The constructor takes the first; TakeChanges returns nothing until
 * the interval has passed, then LookNow takes a new snapshot, lists the differences and keeps it
 * as the base for the next comparison.
 */
#include "engine/PollingFileWatcher.h"

#include <fmt/format.h>

#include <system_error>

namespace tb {

namespace fs = std::filesystem;

PollingFileWatcher::PollingFileWatcher(fs::path folder, double intervalSeconds)
    : IntervalSeconds(intervalSeconds), _folder(std::move(folder)) {
  _seen = Look();
  _lastLook = std::chrono::steady_clock::now();
}

std::string PollingFileWatcher::Method() const { return fmt::format("polling every {0:g} s", IntervalSeconds); }

std::map<fs::path, PollingFileWatcher::Seen> PollingFileWatcher::Look() const {
  std::map<fs::path, Seen> seen;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(_folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    Seen s;
    s.Time = it->last_write_time(fileEc);
    if (fileEc) continue;  // gone between the listing and the look: the next look tells
    s.Size = it->file_size(fileEc);
    if (fileEc) continue;
    seen.emplace(it->path(), s);
  }
  return seen;
}

std::vector<fs::path> PollingFileWatcher::TakeChanges() {
  const auto now = std::chrono::steady_clock::now();
  if (std::chrono::duration<double>(now - _lastLook).count() < IntervalSeconds) return {};
  return LookNow();
}

std::vector<fs::path> PollingFileWatcher::LookNow() {
  // Stamped before the walk, so the interval counts from the start of a look: at 0.25 s, a 0.1 s
  // walk leaves 0.15 s to wait.
  _lastLook = std::chrono::steady_clock::now();
  std::map<fs::path, Seen> now = Look();
  std::vector<fs::path> changed;
  // Both maps are sorted by path, so one pass finds the new, the changed and the removed.
  auto a = _seen.begin(), b = now.begin();
  while (a != _seen.end() || b != now.end()) {
    // The end checks come first because an end iterator must not be dereferenced. With old {a, c}
    // and new {b, c}: a is removed, b is new, then c is compared.
    if (b == now.end() || (a != _seen.end() && a->first < b->first)) {
      changed.push_back(a->first);  // removed
      ++a;
    } else if (a == _seen.end() || b->first < a->first) {
      changed.push_back(b->first);  // new
      ++b;
    } else {
      if (!(a->second == b->second)) changed.push_back(b->first);
      ++a;
      ++b;
    }
  }
  _seen = std::move(now);
  return changed;
}

}  // namespace tb
