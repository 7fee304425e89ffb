#include "engine/ContentJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tb::ContentJson {

std::optional<std::string> ReadFile(const std::filesystem::path& file, const ContentErrorSink& errors) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    errors.AddFatal("", std::filesystem::exists(file, ec) ? "expected a file, got a folder" : "no such file");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    errors.AddFatal("", fmt::format("cannot read the file ({0})", std::strerror(errno)));
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    errors.AddFatal("", "cannot read the file");
    return std::nullopt;
  }
  return bytes.str();
}

namespace {
// nlohmann's message reads "[json.exception.parse_error.101] parse error at line 3, column 18:
// syntax error while parsing object key - unexpected '}'; expected string literal".
// Keep the position and the reason; count lines ourselves when the message has no position.
void ReportSyntaxError(std::string_view text, const nlohmann::json::parse_error& e, const ContentErrorSink& errors) {
  const std::string what = e.what();
  size_t line = 0, column = 0;
  std::string reason = what;
  const size_t at = what.find("at line ");
  if (at != std::string::npos && std::sscanf(what.c_str() + at, "at line %zu, column %zu", &line, &column) == 2) {
    const size_t colon = what.find(": ", at);
    reason = colon == std::string::npos ? what : what.substr(colon + 2);
  } else {
    const size_t end = std::min(e.byte, text.size());
    line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    column = end - lineStart + 1;
    const size_t close = what.find("] ");
    if (close != std::string::npos) reason = what.substr(close + 2);
  }
  errors.AddFatal(fmt::format("line {0}, column {1}", line, column), "expected valid JSON: " + reason);
}
}  // namespace

std::optional<Json> Parse(std::string_view text, const ContentErrorSink& errors) {
  try {
    // Comments help authors explain a level; JSON proper has none.
    return Json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const nlohmann::json::parse_error& e) {
    ReportSyntaxError(text, e, errors);
  } catch (const nlohmann::json::exception& e) {
    errors.AddFatal("", std::string("expected valid JSON: ") + e.what());
  }
  return std::nullopt;
}

std::string KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}

std::string Describe(const Json& value) {
  constexpr size_t kLongest = 40;
  if (value.is_object()) return value.empty() ? "{}" : "an object";
  if (value.is_array()) {
    // Short arrays of plain values read best as written ("got [1,2]" for a missing third).
    bool plain = value.size() <= 4;
    for (const Json& e : value) plain = plain && e.is_primitive();
    if (plain) {
      std::string text = value.dump();
      if (text.size() <= kLongest) return text;
    }
    return fmt::format("an array of {0} element{1}", value.size(), value.size() == 1 ? "" : "s");
  }
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > kLongest) text = text.substr(0, kLongest - 4) + "...\"";
  return text;
}

std::string Member(const std::string& path, std::string_view key) {
  const bool plain = !key.empty() && key.find_first_of(".[]\"") == std::string_view::npos;
  if (plain) return path.empty() ? std::string(key) : path + "." + std::string(key);
  return path + "[" + Quote(key) + "]";
}

std::string Element(const std::string& path, size_t index) { return fmt::format("{0}[{1}]", path, index); }

std::string Quote(std::string_view text) { return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tb::ContentJson
