#include "game/voxel/VoxelEnemySpawner.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/VoxelEnemyData.h"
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
  VoxelObjectComponent* c = _creature.Get();
  return c && !c->IsDestroying() && !c->GetGameObject().IsDestroying() ? c : nullptr;
}

void VoxelEnemySpawner::InstantiateVoxelObject(bool retry) {
  SaveData::VoxelEnemyData record = SaveData::VoxelEnemyData::Load();
  _currentEnemyId = record.CurrentEnemyId;
  if (VoxelObjects.empty()) {
    Log::Error("VoxelEnemySpawner: no creature templates to put into the level");
    return;
  }
  const int count = static_cast<int>(VoxelObjects.size());
  const int index = std::clamp(record.CurrentEnemyId % count, 0, count - 1);
  const Handle<GameObject>& source = VoxelObjects[static_cast<size_t>(index)];
  if (!source) {
    Log::Error("VoxelEnemySpawner: creature template {} is missing", index);
    return;
  }
  const Transform& spot = VoxelObjectPosition ? *VoxelObjectPosition : GetTransform();
  // The creature's start-up runs inside this call, so its health already counts the saved wounds.
  GameObject& made = GetWorld().Instantiate(*source, spot.Position(), spot.Rotation());
  VoxelObjectComponent* creature = made.GetComponentInChildren<VoxelObjectComponent>(true);
  if (!creature) {
    Log::Error("VoxelEnemySpawner: creature template {} has no VoxelObjectComponent", source->Name());
    return;
  }
  if (creature->GetHealth() > 0) {
    _creature = creature;
    return;
  }
  GetWorld().Destroy(made);
  if (record.CurrentEnemyId < std::numeric_limits<int32_t>::max()) record.CurrentEnemyId += 1;
  _currentEnemyId = record.CurrentEnemyId;
  SaveData::VoxelEnemyData::Save(record);
  if (retry) {
    Log::Error("Couldn't instantiate proper voxel character");
    return;
  }
  Log::Error("Couldn't instantiate proper voxel character, retrying");
  InstantiateVoxelObject(true);
}

}  // namespace tb
