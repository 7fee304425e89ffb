/*
 * Placement happens once, on creation: the marker's pose goes to SavedCreature::Place, and the
 * result is kept for callers to query.
 */
#include "game/voxel/VoxelEnemySpawner.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/VoxelEnemyData.h"
#include "game/voxel/SavedCreature.h"
#include "game/voxel/VoxelObjectComponent.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tb {

void VoxelEnemySpawner::VisitFields(FieldVisitor& v) {
  v.Field("VoxelObjectPosition", VoxelObjectPosition);
  v.Field("VoxelObjects", VoxelObjects);
}

void VoxelEnemySpawner::OnCreate() { InstantiateVoxelObject(false); }

VoxelObjectComponent* VoxelEnemySpawner::Creature() const {
  // The handle can still resolve while destruction is pending, so both the component and its
  // object are checked; callers must handle null.
  VoxelObjectComponent* c = _creature.Get();
  return c && !c->IsDestroying() && !c->GetGameObject().IsDestroying() ? c : nullptr;
}

void VoxelEnemySpawner::InstantiateVoxelObject(bool retry) {
  // Without a marker the spawner's own transform serves; only position and rotation are passed on,
  // not scale.
  const Transform& spot = VoxelObjectPosition ? *VoxelObjectPosition : GetTransform();
  const Vec3 position = spot.Position();
  const Quat rotation = spot.Rotation();
  const SavedCreature placed = SavedCreature::Place(GetWorld(), VoxelObjects, position, rotation, "VoxelEnemySpawner", retry);
  _currentEnemyId = placed.EnemyId;
  _creature = placed.Creature;
}

}  // namespace tb
