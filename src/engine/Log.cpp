#include "engine/Log.h"

#include <algorithm>
#include <cstdio>

namespace tb {

namespace {
// The log is process-wide by nature (the game names it as a platform service); the stack of
// captures and the echo switch are its only state, used on the main thread.
std::vector<LogCapture*>& Captures() {
  static std::vector<LogCapture*> captures;
  return captures;
}
bool g_echo = true;
}  // namespace

void LogCapture::Dispatch(LogLevel level, std::string_view text) {
  if (g_echo) {
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (level == LogLevel::Error) std::fflush(out);
  }
  for (LogCapture* c : Captures()) c->_lines.push_back({level, std::string(text)});
}

void Log::Info(std::string_view text) { LogCapture::Dispatch(LogLevel::Info, text); }
void Log::Error(std::string_view text) { LogCapture::Dispatch(LogLevel::Error, text); }
void Log::SetEchoToConsole(bool echo) { g_echo = echo; }

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() {
  auto& cs = Captures();
  cs.erase(std::remove(cs.begin(), cs.end(), this), cs.end());
}

bool LogCapture::Contains(std::string_view text, LogLevel level) const {
  return std::any_of(_lines.begin(), _lines.end(),
                     [&](const LogLine& l) { return l.Level == level && l.Text == text; });
}

int LogCapture::Count(std::string_view text) const {
  return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& l) { return l.Text == text; }));
}

bool LogCapture::ContainsFragment(std::string_view fragment) const {
  return std::any_of(_lines.begin(), _lines.end(),
                     [&](const LogLine& l) { return l.Text.find(fragment) != std::string::npos; });
}

}  // namespace tb
