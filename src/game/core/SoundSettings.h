#pragma once
// Whether the player wants to hear the game: the sound button of the start screen switches
// it. Stored as {"SoundOn":true}; on by default.

#include "game/core/SaveDataBase.h"

namespace tb::SaveData {

struct SoundSettings : SaveDataBase<SoundSettings> {
  static constexpr const char* TypeName = "SoundSettings";

  bool SoundOn = true;

  void WriteJson(SaveDataDetail::Json& json) const;
  void ReadJson(const SaveDataDetail::Json& json, SaveDataDetail::Problems& problems);
};

}  // namespace tb::SaveData
