#pragma once
// Writes content JSON the way authors read it: members one a line, indented, but any value
// that fits on one line (a position, a small component, one voxel) kept on one line, so that
// a creature of thousands of voxels stays a file of thousands of short lines.

#include "engine/ContentJson.h"

#include <string>

namespace tb::ContentFormat {

/// `json` as text: values whose one-line form fits in `width` columns stay on one line.
std::string Dump(const Json& json, size_t width = 100);

}  // namespace tb::ContentFormat
