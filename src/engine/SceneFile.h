#pragma once
// Scene files: the game's scenes as JSON under content/scenes/<Name>.json, loaded by name.
// Template files (content/templates/, content/levels/) share the object format; see
// TemplateLibrary.h. docs/content-format.md has the same description with examples.
//
// Files are JSON; // and /* */ comments are allowed.
//
//   scene:     {"name": "Game", "objects": [ object ... ]}
//   template:  {"template": "Piece", "root": object}           one template a file
//
//   object:    {"name": "Rider",              default "GameObject" ("Gate" for a template root)
//               "tag": "Player",              a known tag; default "Untagged"
//               "layer": "Tube" | 8,          a layer name or 0..31; default 0
//               "active": false,              default true
//               "position": [x, y, z],        local; default [0, 0, 0]
//               "rotation": [x, y, z],        local euler degrees (Z, then X, then Y)
//               "scale": [x, y, z] | 2,       default 1
//               "onSpline": {"spline": "Track", "percent": 0.25, "angle": 90, "offset": 1.5},
//               "components": [ {"type": "Camera", "enabled": false, "FieldOfView": 50} ... ],
//               "children": [ object ... ]}
//
//   instance:  {"instance": "Piece",             a copy of template Piece
//               "name", "tag", "layer", "active", "position", "rotation", "scale", "onSpline",
//               "Spinner": {"Speed": 2},         changes the copy's first Spinner
//               "Spinner[1]": {...},             ... or its second one
//               "components": [...], "children": [...],   added to the copy
//               "overrides": {"Top/Label": {"active": false, "Text": {"Value": "x2"}}}}
//                                               changes parts of the copy, by path inside it
//
// Field values: bool, integer, number, string; Vec2/3/4 as [x, y(, z(, w))]; a rotation as
// euler degrees [x, y, z]; a colour as "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] in 0..1; a
// gradient as {"colors": [[t, colour] ...], "alphas": [[t, alpha] ...]}; a layer mask as a
// list of layer names or numbers, or the integer mask; an enum by its value's name; a list as
// an array; a record as an object of its fields; an asset by name ("" or null: none).
// References: "A/B/C", a path of object names from the file's root objects (in a template:
// from below its root, "." being the root itself); {"template": "Name"} for a template's root;
// null for none. A reference to a component names the object that carries it.
//
// Errors name the file, the JSON path and what was expected:
//   content/levels/level1.json: objects[2].components[0].ForwardSpeed: expected a number, got "fast"
// A missing file, text that is not JSON (reported at its line and column) or a file of the
// wrong shape is fatal: nothing is built and the scene load fails. Every other error leaves a
// safe default (the field keeps its value, the object or component is left out, the reference
// stays empty), the rest of the file still loads, and every error is reported.

#include "engine/ContentError.h"
#include "engine/ContentPaths.h"
#include "engine/ObjectTreeReader.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class World;

/// What loading one scene file gave.
struct SceneFileResult {
  bool Loaded = false;              ///< false after a fatal error: nothing was built
  std::vector<ContentError> Errors;  ///< every problem found, in file order
  std::vector<GameObject*> Roots;    ///< the file's root objects
};

class SceneFile {
 public:
  /// Scene objects that run (creation once the file is in), or inert template objects for
  /// checking content without running any component.
  enum class Build { Live, Inert };

  /// Builds the scene file's objects into `world` (into the scene being loaded, when called
  /// from a scene builder), using the World's TemplateLibrary. Creation callbacks wait until
  /// every reference of the file is set. Does not log: the caller decides.
  static SceneFileResult LoadFile(World& world, const std::filesystem::path& file, Build build = Build::Live,
                                  const std::filesystem::path& contentDir = ContentPaths::Dir());
  /// The same from a text; `fileName` names it in messages.
  static SceneFileResult LoadText(World& world, std::string_view fileName, std::string_view text, Build build = Build::Live);

  /// Loads the templates of `contentDir` into the World's TemplateLibrary and makes
  /// content/scenes/<name>.json the World's source of scenes. Every error goes to the log
  /// (one Log::Error line each); a scene load fails only on a fatal error. Call once, after
  /// the components, tags and layers are registered.
  static void InstallSceneSource(World& world, const std::filesystem::path& contentDir = ContentPaths::Dir());

  /// Every problem of one scene or template file, found by loading it (with the content's
  /// templates) into a scratch World without running any component.
  static std::vector<ContentError> CheckFile(const std::filesystem::path& file,
                                             const std::filesystem::path& contentDir = ContentPaths::Dir());
  /// Every problem of every template and scene of `contentDir`.
  static std::vector<ContentError> CheckContent(const std::filesystem::path& contentDir = ContentPaths::Dir());

  /// Sets how "onSpline" places objects (the spline layer installs it; null removes it).
  static void SetPlacementResolver(PlacementResolver resolver);
  static const PlacementResolver& PlacementResolverInUse();
};

}  // namespace tb
