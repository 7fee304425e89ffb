#pragma once
// The damage of the voxel creature now being fought, kept from level to level.
// Stored as {"Version":2,"CurrentEnemyId":0,"VoxelEnemy":{"0":[10001,10002]}}: the map's
// member names are creature numbers written in decimal; an absent map is written as null.

#include "game/core/SaveDataBase.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tb::SaveData {

struct VoxelEnemyData : SaveDataBase<VoxelEnemyData> {
  static constexpr const char* TypeName = "VoxelEnemyData";
  /// Creature number -> ids of the voxels already knocked off it.
  using DamageMap = std::map<int32_t, std::vector<int32_t>>;

  int32_t Version = 0;
  int32_t CurrentEnemyId = 0;
  std::optional<DamageMap> VoxelEnemy;

  void WriteJson(SaveDataDetail::Json& json) const;
  void ReadJson(const SaveDataDetail::Json& json, SaveDataDetail::Problems& problems);
};

}  // namespace tb::SaveData
