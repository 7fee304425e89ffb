#pragma once
// The level checker: every problem of the shipped content that a level author should fix
// before playing. It runs the loader's own checks (bad JSON, unknown fields, unresolved
// references) and then the game's: references the game needs that are left empty (a rider
// without his follower, a rails switch without its spline, AI riders to wake that do not
// resolve), a follower without its rotator child, a gate without a label, unequal 2048 colour
// tables, the level loop's start out of range; in the cube runner a cube without its body or
// model, ranges written backwards, a tint without colours, ends without colliders and a level
// without a finish; in the marble runner marbles without their body or sphere, a cannon without
// its camera, barrel, aim markers or creature layer, and a level without a cannon or a finish;
// a level theme whose fog ends before it starts, or whose ring share or light strengths are out of range.
// Nothing runs: the files are built inert.
//
// Each problem names the file and the JSON path of the object or field it is about:
//   content/levels/Level2.json: root.children[4].overrides.Player.SkateTubeController.TubeFollower: ...

#include "engine/ContentError.h"
#include "engine/ContentJson.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tb {

class GameObject;

class LevelChecker {
 public:
  /// Every problem of every template and scene under `contentDir`: the loader's, then the game's.
  static std::vector<ContentError> CheckContent(const std::filesystem::path& contentDir);

  /// The game's own checks of one built file: `root` was built from `json` (found at `path`
  /// of file `fileName`, "root" for a template, "objects[i]" for a scene object).
  static void CheckTree(const std::string& fileName, const Json& json, const std::string& path, GameObject& root,
                        std::vector<ContentError>& out);

  /// CheckTree for each object of a scene file's "objects" array against the roots the loader
  /// built from it, paired in order; objects the loader left out are skipped by name.
  static void CheckSceneObjects(const std::string& fileName, const Json& objects, const std::vector<GameObject*>& roots,
                                std::vector<ContentError>& out);

  /// The object of `root` (built from `json`, found at `path`) that a problem at `problemPath`
  /// is about: the one written at the longest part of that path; `root` when none is nearer.
  static const GameObject* ObjectAt(const Json& json, const std::string& path, GameObject& root, const std::string& problemPath);
};

}  // namespace tb
