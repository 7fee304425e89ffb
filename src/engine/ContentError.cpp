/*
 * Formats a content error as one line and scans a list for a fatal one; an empty list has none.
 */
#include "engine/ContentError.h"

#include <algorithm>

namespace tb {

std::string ContentError::ToString() const {
  std::string line = File;
  if (!Path.empty()) line += ": " + Path;
  line += ": " + Message;
  return line;
}

bool HasFatal(const std::vector<ContentError>& errors) {
  return std::any_of(errors.begin(), errors.end(), [](const ContentError& e) { return e.Fatal; });
}

}  // namespace tb
