#pragma once
// Mesh files: meshes made by the authoring tools (combined voxel chunks) kept as content, so
// that templates can name them like the built-in meshes. content/meshes/<Set>.json holds one
// set of meshes:
//   {"meshes": [{"name": "OgreChunksChunk0", "positions": [x, y, z, ...], "normals": [...],
//                "uvs": [u, v, ...], "colors": [r, g, b, a, ...], "indices": [0, 1, 2, ...]}]}
// normals, uvs and colors may be left out (or empty).

#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/MeshData.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tb {

class MeshFile {
 public:
  /// A set of meshes as a mesh file's JSON.
  static Json ToJson(const std::vector<const MeshData*>& meshes);
  /// The meshes of a mesh file's JSON; each bad mesh is reported and left out.
  static std::vector<std::shared_ptr<MeshData>> FromJson(const Json& json, const ContentErrorSink& errors);
  /// Registers the meshes of every .json file in `dir` (a missing folder has none), except
  /// names already registered. Problems are reported in `errors`. Returns the number registered.
  static int LoadDirectory(const std::filesystem::path& dir, std::vector<ContentError>& errors);
};

}  // namespace tb
