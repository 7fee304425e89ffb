#pragma once
// How far the player has come: the number of levels completed, which is also the number of
// the level to play next (0 is the first). Stored as {"CurrentLevel":N}.

#include "game/core/SaveDataBase.h"

#include <cstdint>

namespace tb::SaveData {

struct Progression : SaveDataBase<Progression> {
  static constexpr const char* TypeName = "Progression";

  int32_t CurrentLevel = 0;

  void WriteJson(SaveDataDetail::Json& json) const;
  void ReadJson(const SaveDataDetail::Json& json, SaveDataDetail::Problems& problems);
};

}  // namespace tb::SaveData
