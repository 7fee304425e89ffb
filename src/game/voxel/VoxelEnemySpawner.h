#pragma once
// Puts the saved creature of the voxel fight into a level that has no skate launcher (the
// marble cannon's arena): on creation it reads the creature number from the saved
// VoxelEnemyData record and makes that creature from its list, wrapping past the end. A
// creature already dead is skipped once for the next one, as the launcher does, so the same
// creature returns with its wounds until it falls, whichever mode the level plays.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"

#include <vector>

namespace tb {

class VoxelObjectComponent;

class VoxelEnemySpawner : public Component {
 public:
  TB_COMPONENT(VoxelEnemySpawner)

  Handle<Transform> VoxelObjectPosition;         ///< where the creature stands (this object without one)
  std::vector<Handle<GameObject>> VoxelObjects;  ///< creature templates, in fighting order

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;

  /// The creature this spawner made, if it is still there.
  VoxelObjectComponent* Creature() const;
  /// The saved creature number of the creature made.
  int CurrentEnemyId() const { return _currentEnemyId; }

 private:
  void InstantiateVoxelObject(bool retry);

  Handle<VoxelObjectComponent> _creature;
  int _currentEnemyId = 0;
};

}  // namespace tb
