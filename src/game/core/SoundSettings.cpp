/*
 * Moves the sound switch to and from its JSON member; a value that isn't a boolean is reported as
 * a problem and leaves SoundOn as it was.
 */
#include "game/core/SoundSettings.h"

#include <fmt/format.h>

namespace tb::SaveData {

void SoundSettings::WriteJson(SaveDataDetail::Json& json) const { json["SoundOn"] = SoundOn; }

void SoundSettings::ReadJson(const SaveDataDetail::Json& json, SaveDataDetail::Problems& problems) {
  const auto it = json.find("SoundOn");
  if (it == json.end()) return;  // a missing member keeps its default
  if (it->is_boolean()) {
    SoundOn = it->get<bool>();
  } else {
    problems.push_back(fmt::format("SoundOn is {0}, not true or false", it->dump()));
  }
}

}  // namespace tb::SaveData
