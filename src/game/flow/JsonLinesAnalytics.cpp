/*
 * Writes each report to the file as it arrives, stamped with the UTC time. Start and Report both
 * go through Open, which returns at once while a descriptor is held. After a failed open or write
 * `_failed` stays set and `_fd` is -1, so Open turns later reports away.
 */
#include "game/flow/JsonLinesAnalytics.h"

#include "engine/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace tb {

namespace {
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path folder) : _file(std::move(folder) / "analytics.jsonl") {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  if (_fd >= 0) ::close(_fd);
}

bool JsonLinesAnalytics::Open() {
  if (_fd >= 0) return true;
  if (_failed) return false;
  // Appending keeps the reports of earlier runs; the file is the player's own.
  _fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (_fd < 0) {
    _failed = true;
    Log::Error("Analytics: cannot open {0}: {1}; level reports are not kept", _file.string(), std::strerror(errno));
    return false;
  }
  return true;
}

void JsonLinesAnalytics::Report(std::string_view report, int64_t level) {
  if (!Open()) return;
  // The ordered type keeps the keys as inserted; the plain json type would sort them.
  nlohmann::ordered_json line;
  line["report"] = report;
  line["level"] = level;
  line["time"] = UtcNow();
  const std::string bytes = line.dump() + "\n";
  // One write per line with O_APPEND: a line is never split by another writer.
  size_t done = 0;
  // write may take only part of the bytes, so `done` marks where the next call resumes. A signal
  // (EINTR) just repeats the call.
  while (done < bytes.size()) {
    const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!_failed) Log::Error("Analytics: cannot write to {0}: {1}; level reports are not kept", _file.string(), std::strerror(errno));
      _failed = true;
      ::close(_fd);
      // Keeps the destructor from closing the descriptor again.
      _fd = -1;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace tb
