#pragma once
// Reading content files as JSON: parsing with line and column on syntax errors, describing a
// found value in an error message, and writing JSON paths ("objects[2].components[0].Speed").

#include "engine/ContentError.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

/// Content JSON keeps the members in file order, so errors are listed as the file reads.
using Json = nlohmann::ordered_json;

namespace ContentJson {

/// The file's bytes, or nothing (and a fatal error) when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file, const ContentErrorSink& errors);

/// Parses `text`; a syntax error becomes a fatal error at "line L, column C".
std::optional<Json> Parse(std::string_view text, const ContentErrorSink& errors);

/// A found value as an error message shows it: "fast" quoted, numbers as written, and
/// "an object" / "an array of 7 elements" for big values.
std::string Describe(const Json& value);

/// Short type names for messages: "a number", "a string", "an object" ...
std::string KindOf(const Json& value);

/// `path` + ".key" (or `path` + "[\"key\"]" for keys that would not read as a name).
std::string Member(const std::string& path, std::string_view key);
/// `path` + "[index]".
std::string Element(const std::string& path, size_t index);

/// Quotes a text as JSON does ("A/B" -> "\"A/B\"").
std::string Quote(std::string_view text);

}  // namespace ContentJson
}  // namespace tb
