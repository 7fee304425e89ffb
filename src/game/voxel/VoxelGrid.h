#pragma once
// The creature's voxels as cells of one regular grid in the creature root's local space, so
// that the aim search can sweep a sphere through the few cells along its path instead of
// sweeping every voxel's physics shape. The voxelizer lays voxels out this way (equal cubes,
// touching, axis-aligned in the root's space); a model that is laid out otherwise makes no
// grid, and its owner answers with physics casts instead.
//
// The cast answers what a physics sphere cast against the voxels would: each cube is the
// shape the physics world builds for its collider (a box keeps a small rounded margin inside
// its size, a triangle mesh is exact), and the first cube the sphere touches wins.

#include "engine/Handle.h"
#include "engine/Math.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tb {

class Collider;
class GameObject;
class Transform;

class VoxelGrid {
 public:
  /// The first voxel met by a cast.
  struct Hit {
    Vec3 Point{0.0f};      ///< on the voxel's surface, world space
    float Distance = 0.0f; ///< how far the sphere's centre travelled, world units
    GameObject* Voxel = nullptr;
    int Id = -1;
  };
  /// What a cast found; Unsupported when the grid cannot answer it (no grid, or the creature
  /// is scaled unevenly at the moment), so that the caller asks physics instead.
  enum class CastResult { Miss, HitVoxel, Unsupported };

  /// Lays the voxels (id -> object) out on a grid in `root`'s local space. False, with
  /// Reason() saying why, when they do not sit on one grid; the grid is then unusable.
  bool Build(const Transform& root, const std::map<int, Handle<GameObject>>& voxels);
  bool Usable() const { return _usable; }
  /// Why the last Build made no grid ("" when it did).
  const std::string& Reason() const { return _reason; }

  /// The voxel no longer counts (knocked off, broken away).
  void Remove(int id);
  /// Every voxel gone (the creature fell apart).
  void Clear();
  /// Voxels still in the grid (hidden ones included).
  int Count() const { return _count; }
  /// Cells along each axis and the size of one, in the root's local space.
  glm::ivec3 Dimensions() const { return _dims; }
  Vec3 CellSize() const { return _cell; }

  /// Sweeps a sphere of `radius` from `origin` along `direction` up to `maxDistance` (world
  /// space) and reports the first attached voxel that is active, with an enabled collider,
  /// that it touches. `rootToWorld` is the root's current local-to-world matrix.
  CastResult SphereCast(const Mat4& rootToWorld, Vec3 origin, Vec3 direction, float radius, float maxDistance,
                        Hit& hit) const;

  /// Appends to `ids` the id of every voxel still in the grid whose cell's centre may lie
  /// within `radius` of the world point `centre` (a few more, never fewer), so that a blast
  /// need not measure every voxel of the creature. False, leaving `ids` alone, when the grid
  /// cannot tell (no grid, or the creature is scaled unevenly at the moment).
  bool IdsNear(const Mat4& rootToWorld, Vec3 centre, float radius, std::vector<int>& ids) const;
  /// Whether the world point `point` lies inside the cube of a voxel still in the grid that is
  /// active with an enabled collider (a standing voxel the physics world holds). False when
  /// it does not, and when the grid cannot tell (the caller asks physics then).
  bool SolidAt(const Mat4& rootToWorld, Vec3 point) const;
  /// Whether the voxels collide through mesh colliders (rather than boxes).
  bool MeshShapes() const { return _usable && _kind != ShapeKind::Box; }

  /// Where a sphere of radius `radius` moving from `origin` along the unit `direction` first
  /// touches the box of half size `coreHalf` around `centre` grown by `rounding` on every side
  /// (its edges and corners rounded), within `maxT`; false when it does not.
  static bool SweepRoundedBox(Vec3 origin, Vec3 direction, Vec3 centre, Vec3 coreHalf, float radius, float maxT,
                              float& t);

 private:
  enum class ShapeKind { Box, TriangleMesh, ConvexMesh };
  struct Slot {
    int Id = -1;
    Handle<GameObject> Object;
    Handle<Collider> Shape;
    int Cell = -1;  ///< index into _cells, -1 once removed
  };

  bool Fail(std::string reason);
  int CellIndex(int x, int y, int z) const { return (z * _dims.y + y) * _dims.x + x; }
  /// The rounded margin, in world units, that the physics world gives a voxel of world size
  /// `worldHalf`.
  float MarginFor(Vec3 worldHalf) const;

  bool _usable = false;
  std::string _reason;
  ShapeKind _kind = ShapeKind::Box;
  Vec3 _first{0.0f};  ///< centre of cell (0, 0, 0), root space
  Vec3 _cell{1.0f};   ///< cell size, root space
  glm::ivec3 _dims{0};
  std::vector<int32_t> _cells;  ///< slot index per cell, -1 when empty
  std::vector<Slot> _slots;
  std::unordered_map<int, int> _slotOfId;
  int _count = 0;
};

}  // namespace tb
