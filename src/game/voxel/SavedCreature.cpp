#include "game/voxel/SavedCreature.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/VoxelEnemyData.h"
#include "game/voxel/VoxelObjectComponent.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tb {

SavedCreature SavedCreature::Place(World& world, const std::vector<Handle<GameObject>>& templates, Vec3 position, Quat rotation,
                                   const char* who, bool retry) {
  SaveData::VoxelEnemyData record = SaveData::VoxelEnemyData::Load();
  SavedCreature placed;
  placed.EnemyId = record.CurrentEnemyId;
  if (templates.empty()) {
    Log::Error("{}: no creature templates to put into the level", who);
    return placed;
  }
  // Creature numbers past the last template wrap around to the first one.
  const int count = static_cast<int>(templates.size());
  const int index = std::clamp(record.CurrentEnemyId % count, 0, count - 1);
  const Handle<GameObject>& source = templates[static_cast<size_t>(index)];
  if (!source) {
    Log::Error("{}: creature template {} is missing", who, index);
    return placed;
  }
  // The creature's start-up runs inside this call, so its health already counts the saved wounds.
  GameObject& made = world.Instantiate(*source, position, rotation);
  VoxelObjectComponent* creature = made.GetComponentInChildren<VoxelObjectComponent>(true);
  if (!creature) {
    Log::Error("{}: creature template {} has no VoxelObjectComponent", who, source->Name());
    return placed;
  }
  if (creature->GetHealth() > 0) {
    placed.Creature = creature;
    return placed;
  }

  // Already dead: the next creature number takes over, and is tried once.
  world.Destroy(made);
  if (record.CurrentEnemyId < std::numeric_limits<int32_t>::max()) record.CurrentEnemyId += 1;
  placed.EnemyId = record.CurrentEnemyId;
  SaveData::VoxelEnemyData::Save(record);
  if (retry) {
    Log::Error("Couldn't instantiate proper voxel character");
    return placed;
  }
  Log::Error("Couldn't instantiate proper voxel character, retrying");
  return Place(world, templates, position, rotation, who, true);
}

}  // namespace tb
