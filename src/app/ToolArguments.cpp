/*
 * Walks argv with one cursor: Next takes a word as the current argument, and the value readers
 * take the word after it. A reader writes its result only on success. The first mistake is kept
 * and makes Next and the readers return false, so a caller's loop ends by itself and can then ask
 * Failed().
 */
#include "app/ToolArguments.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace tb {

bool ToolArguments::Next() {
  if (Failed() || _next >= _argc) return false;
  _arg = _argv[_next++];
  return true;
}

bool ToolArguments::Text(std::string& into) {
  if (Failed()) return false;
  if (_next >= _argc || _argv[_next][0] == '\0' || std::string(_argv[_next]).rfind("--", 0) == 0) {
    return Fail(_arg + " needs a value");
  }
  into = _argv[_next++];
  return true;
}

bool ToolArguments::Path(std::filesystem::path& into) {
  std::string text;
  if (!Text(text)) return false;
  into = text;
  return true;
}

bool ToolArguments::Number(float& into, NumberRange range) {
  std::string text;
  if (!Text(text)) return false;
  // strtof, not from_chars: the browser build's standard library has no floating-point
  // from_chars. The whole word must be the number, with no space before it.
  char* end = nullptr;
  const float v = text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? 0.0f : std::strtof(text.c_str(), &end);
  const bool positive = range == NumberRange::Positive;
  // A leading space leaves end null and "12x" leaves it at the x, so both fail the first test.
  // "inf" and "nan" parse whole and fail the second. Zero passes only for NotNegative.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || (positive ? v <= 0.0f : v < 0.0f)) {
    return Fail(_arg + (positive ? " expects a number above 0" : " expects a number of 0 or more") + ", got \"" + text + "\"");
  }
  into = v;
  return true;
}

bool ToolArguments::Fail(std::string message) {
  if (!Failed()) _error = std::move(message);
  return false;
}

bool ToolArguments::RequireFolder(const std::filesystem::path& dir) {
  // With the error code the check does not throw; a path that can't be examined counts as no
  // folder.
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) || Fail(dir.string() + " is not a folder");
}

int ReportBadArguments(const char* tool, const std::string& error, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, error.c_str(), usage);
  return 2;
}

}  // namespace tb
