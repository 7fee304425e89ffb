/*
 * Turns a JSON value into text recursively: what fits goes on one line, and other containers write
 * each member one level deeper.
 */
#include "engine/ContentFormat.h"

namespace tb::ContentFormat {

namespace {

void Write(const Json& json, size_t indent, size_t width, std::string& out) {
  const std::string flat = json.dump();
  const bool container = json.is_object() || json.is_array();
  // At width 100 and indent 2, a container of 98 characters stays flat and one of 99 is split;
  // scalars and empty containers are never split.
  if (!container || json.empty() || indent + flat.size() <= width) {
    out += flat;
    return;
  }
  const std::string pad(indent + 1, ' ');
  out += json.is_object() ? "{\n" : "[\n";
  size_t i = 0;
  if (json.is_object()) {
    for (const auto& [key, value] : json.items()) {
      out += pad;
      out += Json(key).dump();
      out += ": ";
      Write(value, indent + 1, width, out);
      out += ++i < json.size() ? ",\n" : "\n";
    }
  } else {
    for (const Json& value : json) {
      out += pad;
      Write(value, indent + 1, width, out);
      out += ++i < json.size() ? ",\n" : "\n";
    }
  }
  out += std::string(indent, ' ');
  out += json.is_object() ? "}" : "]";
}

}  // namespace

std::string Dump(const Json& json, size_t width) {
  std::string out;
  Write(json, 0, width, out);
  out += "\n";
  return out;
}

}  // namespace tb::ContentFormat
