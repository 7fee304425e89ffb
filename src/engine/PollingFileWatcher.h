#pragma once
// A FileWatcher that looks at every file under its folder every IntervalSeconds (wall time)
// and compares each file's modification time and size with the last look. Works on any file
// system; it costs one walk of the folder per look.

#include "engine/FileWatcher.h"

#include <chrono>
#include <cstdint>
#include <map>

namespace tb {

class PollingFileWatcher : public FileWatcher {
 public:
  /// Takes the first look at once, so that only later changes are reported.
  explicit PollingFileWatcher(std::filesystem::path folder, double intervalSeconds = 0.25);

  /// Seconds of wall time between two looks.
  double IntervalSeconds = 0.25;

  const std::filesystem::path& Folder() const override { return _folder; }
  std::vector<std::filesystem::path> TakeChanges() override;
  std::string Method() const override;

  /// Looks now, whatever the interval (tests).
  std::vector<std::filesystem::path> LookNow();

 private:
  struct Seen {
    std::filesystem::file_time_type Time;
    uintmax_t Size = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  std::map<std::filesystem::path, Seen> Look() const;

  std::filesystem::path _folder;
  std::map<std::filesystem::path, Seen> _seen;
  std::chrono::steady_clock::time_point _lastLook;
};

}  // namespace tb
