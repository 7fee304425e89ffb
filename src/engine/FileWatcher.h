#pragma once
// Tells which files under a folder changed while the game runs, so that content saved by a
// level author can be read again. The platform watches with the system's own notices where it
// has them (src/platform/InotifyFileWatcher); PollingFileWatcher serves everywhere else.
//
// A watcher never blocks: the game asks it once a frame.

#include <filesystem>
#include <string>
#include <vector>

namespace tb {

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;

  /// The folder watched, at every depth.
  virtual const std::filesystem::path& Folder() const = 0;
  /// The files created, written, renamed or removed under Folder() since the last call, each
  /// once and sorted; empty when nothing changed. When the watcher lost track (too many
  /// changes at once) it names Folder() itself: anything may have changed.
  virtual std::vector<std::filesystem::path> TakeChanges() = 0;
  /// How it watches, for the log ("inotify", "polling every 0.25 s").
  virtual std::string Method() const = 0;
};

}  // namespace tb
