#pragma once
// The game's log: information and error lines of plain text, written exactly as given.
// Information goes to stdout, errors to stderr; both also reach any open LogCapture, which is
// how tests read what the game said.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel Level;
  std::string Text;
};

namespace Log {
/// Writes one information line.
void Info(std::string_view text);
/// Writes one error line.
void Error(std::string_view text);

template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
  Info(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
  Error(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

/// Silences (or restores) the copy to stdout/stderr; captures still receive every line.
void SetEchoToConsole(bool echo);
}  // namespace Log

/// Records every log line written while it is alive (captures nest).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return _lines; }
  /// True when some line of `level` reads exactly `text`.
  bool Contains(std::string_view text, LogLevel level = LogLevel::Info) const;
  /// Number of lines that read exactly `text`, at any level.
  int Count(std::string_view text) const;
  /// True when some line contains `fragment`, at any level.
  bool ContainsFragment(std::string_view fragment) const;
  void Clear() { _lines.clear(); }

 private:
  friend void Log::Info(std::string_view);
  friend void Log::Error(std::string_view);
  static void Dispatch(LogLevel level, std::string_view text);
  std::vector<LogLine> _lines;
};

}  // namespace tb
