#include "engine/ContentJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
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

namespace {

// nlohmann's parser reads one character at a time through its input adapter and grows each
// object and array member by member; a creature's template is half a megabyte of small
// objects. This one reads what content files are made of (ASCII strings, numbers, comments)
// straight from the text, collects each object's and array's members first and sizes it once.
// It gives up on anything else (a byte order mark, a number too long to be sure of, a
// misplaced character, a nul byte) and leaves that text to nlohmann's parser, so that the
// values are always what nlohmann makes of the text, and every message is nlohmann's.
class QuickParser {
 public:
  explicit QuickParser(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  /// False when the text is left to nlohmann's parser.
  bool Parse(Json& out) {
    if (*std::localeconv()->decimal_point != '.') return false;  // nlohmann's numbers follow the locale
    if (_p != _end && static_cast<unsigned char>(*_p) == 0xEF) return false;
    return Skip() && Value(out, 0) && Skip() && _p == _end;
  }

 private:
  // Deeper than this is surely not a content file: nlohmann's parser, which nests without
  // recursing, takes it.
  static constexpr int kDeepest = 128;

  // Whitespace and comments, as nlohmann skips them before a token.
  bool Skip() {
    while (_p != _end) {
      const char c = *_p;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++_p;
      } else if (c != '/') {
        return true;
      } else if (_end - _p >= 2 && _p[1] == '/') {
        _p += 2;
        while (_p != _end && *_p != '\n' && *_p != '\r') {
          if (*_p == '\0') return false;
          ++_p;
        }
      } else if (_end - _p >= 2 && _p[1] == '*') {
        _p += 2;
        while (true) {
          if (_p == _end || *_p == '\0') return false;
          if (*_p == '*' && _end - _p >= 2 && _p[1] == '/') break;
          ++_p;
        }
        _p += 2;
      } else {
        return false;
      }
    }
    return true;
  }

  bool Value(Json& out, int depth) {
    if (_p == _end) return false;
    switch (*_p) {
      case '{':
        return Object(out, depth + 1);
      case '[':
        return Array(out, depth + 1);
      case '"': {
        std::string text;
        if (!String(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        return Literal("true", out, Json(true));
      case 'f':
        return Literal("false", out, Json(false));
      case 'n':
        return Literal("null", out, Json(nullptr));
      default:
        return Number(out);
    }
  }

  bool Literal(std::string_view word, Json& out, Json value) {
    if (static_cast<size_t>(_end - _p) < word.size() || std::string_view(_p, word.size()) != word) return false;
    _p += word.size();
    out = std::move(value);
    return true;
  }

  bool Object(Json& out, int depth) {
    if (depth > kDeepest) return false;
    if (_members.size() <= static_cast<size_t>(depth)) _members.resize(static_cast<size_t>(depth) + 1);
    ++_p;
    if (!Skip() || _p == _end) return false;
    // The list of this depth is free: an object's members are read one after the other.
    std::vector<std::pair<std::string, Json>> members = std::move(_members[static_cast<size_t>(depth)]);
    members.clear();
    if (*_p != '}') {
      while (true) {
        if (_p == _end || *_p != '"') return false;
        std::string key;
        Json value;
        if (!String(key) || !Skip() || _p == _end || *_p != ':') return false;
        ++_p;
        if (!Skip() || !Value(value, depth) || !Skip() || _p == _end) return false;
        // A repeated key keeps its first place and takes the last value, as with nlohmann.
        auto same = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
        if (same != members.end()) {
          same->second = std::move(value);
        } else {
          members.emplace_back(std::move(key), std::move(value));
        }
        if (*_p == ',') {
          ++_p;
          if (!Skip()) return false;
          continue;
        }
        if (*_p != '}') return false;
        break;
      }
    }
    ++_p;
    out = Json(Json::value_t::object);
    auto& object = out.get_ref<Json::object_t&>();
    object.reserve(members.size());
    for (auto& [key, value] : members) object.emplace_back(std::move(key), std::move(value));
    members.clear();
    _members[static_cast<size_t>(depth)] = std::move(members);
    return true;
  }

  bool Array(Json& out, int depth) {
    if (depth > kDeepest) return false;
    if (_elements.size() <= static_cast<size_t>(depth)) _elements.resize(static_cast<size_t>(depth) + 1);
    ++_p;
    if (!Skip() || _p == _end) return false;
    std::vector<Json> elements = std::move(_elements[static_cast<size_t>(depth)]);
    elements.clear();
    if (*_p != ']') {
      while (true) {
        elements.emplace_back();
        if (!Value(elements.back(), depth) || !Skip() || _p == _end) return false;
        if (*_p == ',') {
          ++_p;
          if (!Skip()) return false;
          continue;
        }
        if (*_p != ']') return false;
        break;
      }
    }
    ++_p;
    out = Json(Json::value_t::array);
    auto& array = out.get_ref<Json::array_t&>();
    array.reserve(elements.size());
    for (Json& e : elements) array.push_back(std::move(e));
    elements.clear();
    _elements[static_cast<size_t>(depth)] = std::move(elements);
    return true;
  }

  bool String(std::string& out) {
    const char* open = _p++;
    const char* start = _p;
    while (_p != _end) {
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"') {
        out.assign(start, _p);
        ++_p;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\' || c >= 0x7F) return Escaped(open, out);
      ++_p;
    }
    return false;
  }

  // A string with escapes or bytes beyond ASCII: nlohmann reads that one string (and checks
  // its UTF-8).
  bool Escaped(const char* open, std::string& out) {
    const char* p = open + 1;
    while (p != _end && *p != '"') {
      if (*p == '\\' && ++p == _end) return false;
      ++p;
    }
    if (p == _end) return false;
    try {
      Json text = Json::parse(open, p + 1);
      if (!text.is_string()) return false;
      out = std::move(text.get_ref<std::string&>());
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    _p = p + 1;
    return true;
  }

  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  bool Number(Json& out) {
    const char* start = _p;
    const bool negative = *_p == '-';
    if (negative) ++_p;
    if (_p == _end) return false;
    if (*_p == '0') {
      ++_p;
    } else if (*_p >= '1' && *_p <= '9') {
      while (_p != _end && Digit(*_p)) ++_p;
    } else {
      return false;
    }
    bool real = false;
    if (_p != _end && *_p == '.') {
      ++_p;
      if (_p == _end || !Digit(*_p)) return false;
      while (_p != _end && Digit(*_p)) ++_p;
      real = true;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
      ++_p;
      if (_p != _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !Digit(*_p)) return false;
      while (_p != _end && Digit(*_p)) ++_p;
      real = true;
    }
    const auto length = static_cast<size_t>(_p - start);
    if (!real) {
      // Up to 18 digits cannot overflow; longer ones nlohmann decides on.
      if (length - (negative ? 1 : 0) > 18) return false;
      uint64_t value = 0;
      for (const char* d = start + (negative ? 1 : 0); d != _p; ++d) value = value * 10 + static_cast<uint64_t>(*d - '0');
      if (negative) {
        out = Json(static_cast<Json::number_integer_t>(-static_cast<int64_t>(value)));
      } else {
        out = Json(static_cast<Json::number_unsigned_t>(value));
      }
      return true;
    }
    // The same conversion as nlohmann's, of the same characters.
    char token[64];
    if (length >= sizeof token) return false;
    std::memcpy(token, start, length);
    token[length] = '\0';
    char* end = nullptr;
    const double value = std::strtod(token, &end);
    if (end != token + length || !std::isfinite(value)) return false;
    out = Json(static_cast<Json::number_float_t>(value));
    return true;
  }

  const char* _p;
  const char* _end;
  std::vector<std::vector<std::pair<std::string, Json>>> _members;  // a list for each depth, kept for its room
  std::vector<std::vector<Json>> _elements;
};

}  // namespace

std::optional<Json> Parse(std::string_view text, const ContentErrorSink& errors) {
  {
    Json quick;
    if (QuickParser(text).Parse(quick)) return quick;
  }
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
