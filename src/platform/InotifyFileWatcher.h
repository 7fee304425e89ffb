#pragma once
// A FileWatcher on Linux's inotify: the kernel tells of each file closed after writing, moved
// in or out, or removed, in the watched folder and in every folder below it (folders made
// later are watched as they appear). Nothing is read until the game asks.

#include "engine/FileWatcher.h"

#include <map>
#include <memory>
#include <set>

namespace tb {

class InotifyFileWatcher : public FileWatcher {
 public:
  /// A watcher over `folder`, or null with `error` set when the system has no inotify or
  /// refuses one (its limit of watches reached): the caller polls instead.
  static std::unique_ptr<InotifyFileWatcher> Open(const std::filesystem::path& folder, std::string& error);
  /// Only Open makes one (the key is private).
  struct Key {
   private:
    friend class InotifyFileWatcher;
    Key() = default;
  };
  InotifyFileWatcher(Key, int fd, std::filesystem::path folder) : _fd(fd), _folder(std::move(folder)) {}
  ~InotifyFileWatcher() override;
  InotifyFileWatcher(const InotifyFileWatcher&) = delete;
  InotifyFileWatcher& operator=(const InotifyFileWatcher&) = delete;

  const std::filesystem::path& Folder() const override { return _folder; }
  std::vector<std::filesystem::path> TakeChanges() override;
  std::string Method() const override { return "inotify"; }

 private:
  /// Watches `dir` and every folder below it; the files already in a folder that appeared
  /// after the start are added to `changed`. False when the kernel refused a watch.
  bool WatchTree(const std::filesystem::path& dir, std::set<std::filesystem::path>* changed);

  int _fd = -1;
  std::filesystem::path _folder;
  std::map<int, std::filesystem::path> _dirs;  // watch descriptor -> its folder
};

}  // namespace tb
