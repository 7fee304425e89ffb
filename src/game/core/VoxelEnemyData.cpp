/*
 * Converts the creature damage to and from JSON. Creature numbers become text on writing and are
 * parsed strictly on reading, where problems are collected instead of stopping the load. The new
 * map is built aside and replaces VoxelEnemy only at the end.
 */
#include "game/core/VoxelEnemyData.h"

#include <fmt/format.h>

#include <charconv>

namespace tb::SaveData {

void VoxelEnemyData::WriteJson(SaveDataDetail::Json& json) const {
  json["Version"] = Version;
  json["CurrentEnemyId"] = CurrentEnemyId;
  // No map is written as null, but a map without entries as {}, so the two stay distinct when read
  // back.
  if (!VoxelEnemy) {
    json["VoxelEnemy"] = nullptr;
    return;
  }
  SaveDataDetail::Json map = SaveDataDetail::Json::object();
  for (const auto& [enemy, ids] : *VoxelEnemy) map[std::to_string(enemy)] = ids;
  json["VoxelEnemy"] = std::move(map);
}

namespace {
// The whole text must be one number that fits: "12" passes, while "12a", an empty name and an
// overflowing number fail.
bool ParseCreatureNumber(const std::string& text, int32_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}
}  // namespace

void VoxelEnemyData::ReadJson(const SaveDataDetail::Json& json, SaveDataDetail::Problems& problems) {
  SaveDataDetail::ReadInt32(json, "Version", Version, problems);
  SaveDataDetail::ReadInt32(json, "CurrentEnemyId", CurrentEnemyId, problems);
  auto it = json.find("VoxelEnemy");
  if (it == json.end() || it->is_null()) return;  // absent map
  if (!it->is_object()) {
    problems.push_back(fmt::format("VoxelEnemy is {0}, not an object", it->dump()));
    return;
  }
  // One bad entry costs that creature's damage only, not the others'.
  DamageMap map;
  for (const auto& [name, value] : it->items()) {
    int32_t enemy = 0;
    if (!ParseCreatureNumber(name, enemy)) {
      problems.push_back(fmt::format("VoxelEnemy member \"{0}\" is not a creature number", name));
      continue;
    }
    std::vector<int32_t> ids;
    bool good = value.is_array();
    // Stops at the first bad id, and the partly filled list is then dropped: [10001,"x",10002]
    // keeps nothing.
    for (size_t i = 0; good && i < value.size(); ++i) {
      int32_t id = 0;
      good = SaveDataDetail::ToInt32(value[i], id);
      ids.push_back(id);
    }
    if (!good) {
      problems.push_back(fmt::format("VoxelEnemy member \"{0}\" is {1}, not a list of voxel ids", name, value.dump()));
      continue;
    }
    map[enemy] = std::move(ids);
  }
  VoxelEnemy = std::move(map);
}

}  // namespace tb::SaveData
