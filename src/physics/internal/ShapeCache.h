#pragma once
// Private to the physics layer: builds Bullet shapes for colliders and shares them. Boxes,
// spheres and capsules of the same size share one shape (a creature's voxels are thousands
// of equal boxes); a mesh's triangles are built into one tree shared by every collider that
// uses the mesh, or another mesh with the same triangles (each copy of a level sweeps its
// own tube), and by every scale of it; convex hulls are shared per mesh and scale. The trees
// of the last few meshes stay built after their colliders go, so that a level played again
// finds its tube's tree ready. A mesh that is an axis-aligned box (a voxel's cube) collides
// as a box, convex or not: box against box is cheap and steady where a cube's triangles or
// hull against the standing voxels' triangles are costly and jittery; its triangles are still
// built for the queries, which read a hit's triangle and texture coordinate from them.
//
// A large mesh's tree and edge table (a tube's take a tenth of a second, as long as the rest
// of a level played headless) are also kept between runs, in the user's cache folder: the
// same level builds the same tube every time it is played, so the next run reads them back.

#include "engine/Handle.h"
#include "physics/Collider.h"

#include <array>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class btCollisionShape;
class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;
struct btIndexedMesh;
struct btTriangleInfoMap;

namespace tb::detail {

class StoredTree;

/// A mesh's triangles as Bullet holds them, with the way back to the mesh's own triangles.
struct TriangleMesh {
  TriangleMesh();
  ~TriangleMesh();
  TriangleMesh(const TriangleMesh&) = delete;
  TriangleMesh& operator=(const TriangleMesh&) = delete;

  /// The three lists as Bullet's indexed mesh reads them (it points into them).
  btIndexedMesh Part() const;

  uint64_t Hash = 0;              // of the three lists below
  std::vector<float> Vertices;    // x, y, z per position
  std::vector<int> Indices;       // three per kept triangle
  std::vector<int> SourceTriangle;  // kept triangle -> triangle of the mesh
  std::unique_ptr<btTriangleIndexVertexArray> Array;
  std::unique_ptr<StoredTree> Tree;  ///< the shape's tree (the shape does not own it)
  std::unique_ptr<btBvhTriangleMeshShape> Shape;
  std::unique_ptr<btTriangleInfoMap> EdgeInfo;
};

/// A built collider shape.
struct BuiltShape {
  std::shared_ptr<btCollisionShape> Shape;  ///< null: the geometry makes no shape
  /// Set for a triangle mesh: Bullet's shape itself, or, on a mesh that collides as its box,
  /// what queries find a hit's triangle in.
  std::shared_ptr<TriangleMesh> Triangles;
  bool MeshBox = false;  ///< a box mesh given Bullet as a box (`Shape` is a btBoxShape)
  /// Bullet's shape is a triangle mesh (it cannot be part of a compound or be simulated).
  bool Concave() const { return Triangles != nullptr && !MeshBox; }
};

class ShapeCache {
 public:
  ShapeCache();
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  /// The shape of `geometry` scaled by `scale`; meshes become their hull when `hull` is set
  /// or the geometry asks for it. `owner` names the object in error lines.
  BuiltShape Build(const ColliderGeometry& geometry, Vec3 scale, bool hull, const std::string& owner);
  /// Triangle mesh trees built so far (a shared one counts once; one read back from the
  /// cache folder counts too).
  int TreesBuilt() const { return _treesBuilt; }
  /// Of those, the ones read back from the cache folder instead of being built.
  int TreesRead() const { return _treesRead; }

  /// Where the trees of large meshes are kept between runs, for every cache of the process;
  /// empty: nowhere. By default `$XDG_CACHE_HOME/tubular/trees` (or `~/.cache/tubular/trees`).
  static void SetTreeFolder(std::filesystem::path folder);
  static std::filesystem::path TreeFolder();
  /// Meshes with fewer triangles than this are built every time: reading their tree back
  /// would save nothing worth a file.
  static constexpr size_t kStoredTreeTriangles = 2048;

 private:
  using Key = std::array<uint32_t, 8>;
  /// `sharp`: a box with a thin margin, for a mesh that is a box.
  std::shared_ptr<btCollisionShape> Primitive(const ColliderGeometry& geometry, Vec3 scale, bool sharp = false);
  std::shared_ptr<TriangleMesh> Triangles(const MeshData& mesh, const std::string& owner);
  std::shared_ptr<btCollisionShape> Hull(const MeshData& mesh, Vec3 scale, const std::string& owner);
  /// The half extents of a mesh that is an axis-aligned box centred on its origin, else none.
  std::optional<Vec3> BoxOf(const MeshData& mesh);
  template <typename Map>
  static void Prune(Map& map);

  std::map<Key, std::weak_ptr<btCollisionShape>> _primitives;
  std::shared_ptr<btCollisionShape> Scaled(const std::shared_ptr<TriangleMesh>& triangles, Vec3 scale);

  // A mesh asset as last seen: the same asset again needs no look at its data.
  struct MeshEntry {
    std::weak_ptr<LifeToken> Life;  // the asset's life (a freed mesh is never matched)
    uint64_t Version = 0;
    std::weak_ptr<TriangleMesh> Triangles;
  };
  std::map<const MeshData*, MeshEntry> _meshes;
  std::unordered_multimap<uint64_t, std::weak_ptr<TriangleMesh>> _byContent;
  std::deque<std::shared_ptr<TriangleMesh>> _recent;  // kept built after their colliders go
  std::map<std::pair<const TriangleMesh*, std::array<uint32_t, 3>>, std::weak_ptr<btCollisionShape>> _scaled;
  int _treesBuilt = 0;
  int _treesRead = 0;
  struct HullEntry {
    std::weak_ptr<LifeToken> Life;
    std::weak_ptr<btCollisionShape> Shape;
  };
  std::map<Key, HullEntry> _hulls;
  struct BoxEntry {
    std::weak_ptr<LifeToken> Life;
    uint64_t Version = 0;
    std::optional<Vec3> Half;
  };
  std::map<const MeshData*, BoxEntry> _boxes;
};

}  // namespace tb::detail
