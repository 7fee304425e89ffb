#pragma once
// The voxels a creature has lost that are still flying or tumbling: knocked loose by an
// impact, broken off beyond an emptied cut plane or in the final break-up. Watched every
// physics step until each has come to rest, and then pinned where it lies (its body made
// kinematic again), so that the rubble round a wounded creature costs what its standing voxels
// cost instead of keeping Bullet's solver busy with a pile that creeps for seconds.
//
// A loose voxel rests once it has moved slower than the rest speeds for a short while; the
// longer it has been loose the more it is damped, and one that has flown for a moment is
// pinned as soon as it is slow. Only a voxel lying on something is pinned, never one in the
// air. One that falls far below where it came loose (off the edge of the arena) is hidden. The voxel keeps its place in the hierarchy, its id and its tag: only
// its body changes. What the creature counts and saves is decided when the voxel is removed,
// never here.
//
// Loose voxels pass through one another (their own layer ignores itself) while they fly: a
// crater's worth of cubes jammed against each other is what made an impact cost tens of
// milliseconds a frame. They still land on the ground, on the standing voxels and on the rider.

#include "engine/GameObject.h"
#include "engine/Math.h"

#include <vector>

namespace tb {

class Collider;
class Rigidbody;
class Transform;
class VoxelGrid;
class World;

class LooseVoxels {
 public:
  /// The layer of a loose voxel ("VoxelChip"); it ignores itself.
  static constexpr int ChipLayer = 10;
  static constexpr const char* ChipLayerName = "VoxelChip";

  /// Speeds below which a voxel counts as still (units and radians per second) ...
  static constexpr float RestSpeed = 0.5f;
  static constexpr float RestSpin = 1.0f;
  /// ... and how long it must be still to be pinned, seconds (longer than a thrown voxel
  /// hangs still at the top of its flight).
  static constexpr float RestTime = 0.15f;
  /// The damping of a loose voxel (the velocity shrinks by 1 / (1 + c dt)) grows by this
  /// much per second of its age, up to MostDamping.
  static constexpr float DampingGrowth = 6.0f;
  static constexpr float MostDamping = 5.0f;
  /// A voxel still for this long lies on something, whatever the look below its centre finds
  /// (nothing hangs in the air that long): one wedged across the rim of a hole is pinned too,
  /// instead of being kept loose, and awake, for good.
  static constexpr float SureRestTime = 0.5f;
  /// From this age on a voxel lying on something is pinned as soon as it is slower than
  /// SlowSpeed: what tumbles over the rubble after the blast stops there.
  static constexpr float PinAfter = 0.3f;
  static constexpr float SlowSpeed = 2.5f;
  /// A voxel that falls this far below where it came loose is hidden (it left the arena).
  static constexpr float FallDepth = 60.0f;
  /// A loose voxel collides as a box this much of its cell. Set loose, it then no longer
  /// touches the standing neighbours it sat flush against (box against box meets faces that
  /// merely touch, by the dozen for a voxel in the middle of a crater), and what it lands on
  /// it meets a few hundredths of its size deeper: no one sees that.
  static constexpr float ShapeScale = 0.9f;

  /// Names the chip layer and makes it pass through itself in `world`'s physics.
  static void SetUpLayer(World& world);

  /// The standing voxels of the creature as its grid holds them (`root` is the creature's
  /// root): whether a loose voxel lies on one is read there before a ray is cast. Null: rays
  /// only.
  void UseGrid(const VoxelGrid* grid, const Transform* root) {
    _grid = grid;
    _root = root;
  }
  /// Watches a voxel whose body was just made simulated (once: it has just left the
  /// creature). Moves it onto the chip layer and gives its collider the loose voxels' size.
  void Add(GameObject& voxel, Rigidbody& body);
  /// One physics step of `dt` seconds: damps, pins and hides. Cheap when nothing is loose.
  void Step(float dt);
  /// Voxels still loose (not yet pinned, hidden or gone).
  size_t Count() const { return _loose.size(); }
  bool Empty() const { return _loose.empty(); }

 private:
  struct Loose {
    Handle<GameObject> Voxel;
    Handle<Rigidbody> Body;
    Handle<Collider> Shape;  // looked up once: a chip is asked whether it lies on something often
    float StartY = 0.0f;
    float Age = 0.0f;
    float Still = 0.0f;
    float Drag = 0.0f;
    float AngularDrag = 0.0f;
  };
  /// Something lies just below the voxel (it is not pinned in mid-air).
  bool Supported(const GameObject& voxel, const Collider* shape) const;
  std::vector<Loose> _loose;
  const VoxelGrid* _grid = nullptr;
  const Transform* _root = nullptr;
};

}  // namespace tb
