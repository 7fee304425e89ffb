#pragma once
// The level templates in playing order, as --list-levels prints them: read from the game
// scene's level loader (the scene the boot scene switches to), without running anything.

#include <filesystem>
#include <string>
#include <vector>

namespace tb {

class GameObject;

struct LevelListEntry {
  int Index = 0;
  std::string Name;  ///< the template's name ("(missing)" for a list entry that names none)
  std::string Mode;  ///< e.g. "skate, 2048 numbers", "marble", "cube", "skater"
};

/// What a level template plays, from the components it holds.
std::string LevelModeOf(const GameObject& levelRoot);

/// The levels of the content in `contentDir`; empty with `error` set when the boot or game
/// scene cannot be read or has no level loader.
std::vector<LevelListEntry> ListLevels(const std::filesystem::path& contentDir, std::string& error);

/// One line of the list: "<index>\t<name>\t<mode>".
std::string FormatLevelLine(const LevelListEntry& entry);

}  // namespace tb
