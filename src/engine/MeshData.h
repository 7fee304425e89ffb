#pragma once
// Geometry shared by drawing and physics: vertices, triangles and texture coordinates, with
// no GPU or physics objects attached. Meshes are assets, named and shared by content.

#include "engine/Asset.h"
#include "engine/Math.h"

#include <cstdint>
#include <vector>

namespace tb {

struct Bounds {
  Vec3 Center{0.0f};
  Vec3 Extents{0.0f};  ///< half the size on each axis
  Vec3 Min() const { return Center - Extents; }
  Vec3 Max() const { return Center + Extents; }
  Vec3 Size() const { return Extents * 2.0f; }
  /// Grows to contain `p`.
  void Encapsulate(Vec3 p);
  bool Contains(Vec3 p) const;
  static Bounds FromMinMax(Vec3 min, Vec3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
};

class MeshData : public Asset {
 public:
  static constexpr const char* AssetTypeName = "Mesh";
  explicit MeshData(std::string name) : Asset(std::move(name)) {}

  std::vector<Vec3> Positions;
  std::vector<Vec3> Normals;  ///< one per position, or empty
  std::vector<Vec2> UVs;      ///< one per position, or empty
  std::vector<Color> Colors;  ///< one per position, or empty
  std::vector<uint32_t> Indices;  ///< three per triangle, counter-clockwise seen from outside

  size_t TriangleCount() const { return Indices.size() / 3; }
  /// Axis-aligned bounds of the positions (zero at the origin when empty).
  Bounds ComputeBounds() const;
  /// Recomputes smooth normals from the triangles.
  void RecomputeNormals();
  /// Increases whenever the geometry is changed through Touch(), so that GPU copies and
  /// collision shapes know to rebuild.
  uint64_t Version() const { return _version; }
  void Touch() { ++_version; }

 private:
  uint64_t _version = 1;
};

}  // namespace tb
