#pragma once
// What the authoring tools share to change one template file: load it (with the content's
// other templates, which it may instance) into a World as an inert template tree, and write
// the changed tree back safely.

#include "engine/ContentError.h"
#include "engine/ContentJson.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tb {

class GameObject;
class World;

/// A template file loaded for editing.
struct EditedTemplate {
  GameObject* Root = nullptr;  ///< null when the file could not be used
  std::string Name;
  Json Source;                 ///< the file's JSON as read
  std::vector<ContentError> Errors;  ///< the file's own problems (other files' are left out)
};

/// Loads every template of `contentDir` but `file`, then `file` itself, into the World's
/// TemplateLibrary. Any problem of `file` is reported in Errors; Root is set only when there
/// is none, so that a tool never saves a template that lost parts while loading.
EditedTemplate LoadTemplateForEditing(World& world, const std::filesystem::path& file, const std::filesystem::path& contentDir);

/// Writes `json` (formatted as content files are, under `header` comment lines) to `file`
/// through a temporary file renamed over it; false with `error` set when it cannot.
bool SaveTemplateFile(const std::filesystem::path& file, const Json& json, const std::string& header, std::string& error);

}  // namespace tb
