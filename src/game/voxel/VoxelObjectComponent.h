#pragma once
// The creature at the end of a voxel level: a model of many small cube objects, the voxels,
// turned into a target with health. Every voxel counts one point; every voxel knocked off
// costs one; at a fixed fraction of the start health the whole creature breaks apart. The ids
// of the knocked-off voxels are saved per creature number when the level is completed, and
// removed again the next time that creature is put into a scene, so it carries its wounds
// from level to level until it is finished and the next creature takes over.
//
// Cut planes: thin box volumes across a neck, a limb or a tail. Once impacts have knocked
// loose every voxel inside one, everything beyond it in its direction breaks off.
//
// Voxel id: index among its siblings + 10000 * (its parent's index among its siblings + 1).

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Transform.h"
#include "game/voxel/LooseVoxels.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tb {

class BoxCollider;
class GameObject;
class VoxelGrid;

class VoxelObjectComponent : public Component {
 public:
  TB_COMPONENT(VoxelObjectComponent)

  enum class DestroyPlaneDirectionEnum { Up = 0, Down = 1, Left = 2, Right = 3 };

  /// A cut plane: its object carries the box collider that is the slab.
  struct SliceDestroyPlane {
    Handle<Transform> Object;
    DestroyPlaneDirectionEnum DestroyDirection = DestroyPlaneDirectionEnum::Up;
    bool Activated = false;  ///< fired already (a preset true disables the plane)
    void VisitFields(FieldVisitor& v);
  };

  LayerMask VoxelLayer;  ///< kept for the templates; the game doesn't read it
  std::vector<SliceDestroyPlane> SliceDestroyPlanes;
  float TotalDestructionThreshold = 0.2f;  ///< fraction of the start health that finishes it
  int BackVoxels = 0;                      ///< start-up adds one per back voxel found

  VoxelObjectComponent();
  VoxelObjectComponent(const VoxelObjectComponent& other);
  ~VoxelObjectComponent() override;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  /// Pins the loose voxels that have come to rest (see LooseVoxels).
  void OnPhysicsStep() override;
  bool Call(std::string_view method) override;

  int GetHealth() const { return _health; }
  int GetStartHealth() const { return _startHealth; }
  bool IsDestroyed() const { return _destroyed; }
  /// The voxels still attached, by voxel id.
  const std::map<int, Handle<GameObject>>& GetVoxels() const { return _voxels; }
  /// Ids removed so far (restored ones included), in removal order, no duplicates.
  const std::vector<int>& GetRemovedVoxels() const { return _removedVoxels; }
  /// The voxel id of a voxel's transform (see the header comment).
  static int GetId(const Transform& voxel);

  /// Announces the health (the health bar shows) and remembers the creature number.
  void Activate(int enemyId);
  /// Counts one voxel as lost; with `notify` opens (or joins) the 0.2 s notification window,
  /// or starts the total destruction at the threshold.
  void RemoveVoxel(GameObject& voxel, bool notify);
  /// Watches a voxel that was just knocked off (its body made simulated) until it rests.
  void KeepLoose(GameObject& voxel);
  /// Knocked-off voxels still flying or tumbling.
  size_t LooseCount() const { return _loose.Count(); }
  /// Writes the damage into the saved VoxelEnemyData record.
  void SaveVoxelData();
  /// Tests every armed cut plane once and breaks off what lies beyond the empty ones.
  void CheckDestroyPlanes();
  /// Whether a world point lies strictly inside a box collider (a point on a face is outside).
  static bool IsWithinBoxBounds(Vec3 point, const BoxCollider& box);

  /// Fills `ids`, ascending, with the attached voxels that may lie within `radius` of the
  /// world point `centre` (every one that does, and a few more), answered from the voxel
  /// grid. False when the creature cannot narrow it down: walk GetVoxels() then.
  bool VoxelIdsNear(Vec3 centre, float radius, std::vector<int>& ids) const;

  /// The first attached, visible voxel that a sphere swept from `origin` along `direction`
  /// touches within `maxDistance`, answered from the creature's voxel grid (kept in step by
  /// RemoveVoxel) instead of sweeping every voxel's physics shape. Agrees with a physics
  /// sphere cast against the voxels' layer. Returns false when nothing is hit.
  bool SphereCastVoxels(Vec3 origin, Vec3 direction, float radius, float maxDistance, Vec3& hitPoint,
                        GameObject*& hitVoxel) const;

 private:
  void DestroyVoxel(GameObject& voxel);

  int _startHealth = 0;
  int _health = 0;
  std::map<int, Handle<GameObject>> _voxels;
  std::vector<int> _removedVoxels;
  std::unordered_set<int> _removedSet;  ///< the same ids, for the no-duplicates test
  bool _waitNotify = false;
  bool _destroyed = false;
  int _currentEnemyId = 0;
  LayerMask _voxelLayers;  ///< the layers the voxels are on (physics casts use them)
  std::unique_ptr<VoxelGrid> _grid;
  /// Every voxel's id as start-up found it: asking a voxel for its place among thousands of
  /// siblings walks them, and an impact removes hundreds.
  struct KnownId {
    int Id;
    Handle<GameObject> Voxel;  ///< read as empty once gone, so a new object at its address is not taken for it
  };
  std::unordered_map<const GameObject*, KnownId> _idOf;
  LooseVoxels _loose;
  /// Per cut plane (by its place in SliceDestroyPlanes): the standing voxels found inside its
  /// slab the last time it was walked. Standing voxels do not move within the creature, so a
  /// test asks these first and walks every voxel only once they have all gone: a marble
  /// level's hundreds of impacts each test every plane.
  struct PlaneWatch {
    const Transform* Object = nullptr;  ///< the plane object the list was made for
    std::vector<int> Inside;
  };
  std::vector<PlaneWatch> _planeWatch;
  std::vector<int> _near;  ///< voxel ids the grid names near a slab
  /// Whether no standing voxel lies inside the slab of plane `index` (its box `box`).
  bool PlaneEmpty(size_t index, const Transform& planeObject, const BoxCollider& box);
};

}  // namespace tb
