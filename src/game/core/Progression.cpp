/*
 * Maps the level counter to one JSON member; a missing or unreadable member leaves CurrentLevel as
 * it was.
 */
#include "game/core/Progression.h"

namespace tb::SaveData {

void Progression::WriteJson(SaveDataDetail::Json& json) const { json["CurrentLevel"] = CurrentLevel; }

void Progression::ReadJson(const SaveDataDetail::Json& json, SaveDataDetail::Problems& problems) {
  SaveDataDetail::ReadInt32(json, "CurrentLevel", CurrentLevel, problems);
}

}  // namespace tb::SaveData
