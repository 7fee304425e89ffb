#pragma once
// What the app calls to set the game up: the game's tags and components, the values of the
// game's flags (checked here so that a bad value gets the same clear message everywhere), and
// applying them to the saved data before the first scene loads.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

/// The game's flags, as the app parsed them.
struct GameOptions {
  std::optional<int> Level;       ///< --level N: play from saved level N (0 is the first)
  std::string DataDir;            ///< --data-dir DIR ("" : the default folder)
  bool ResetProgress = false;     ///< --reset-progress: forget progress and creature damage
  bool ListLevels = false;        ///< --list-levels: print the level templates and stop
  std::optional<double> Seconds;  ///< --seconds S: stop after S seconds of game time
};

/// Reads a --level value: a whole number of 0 or more. On failure `error` says what is wrong.
std::optional<int> ParseLevelValue(std::string_view text, std::string& error);
/// Reads a --seconds value: a finite number of 0 or more. On failure `error` says what is wrong.
std::optional<double> ParseSecondsValue(std::string_view text, std::string& error);

/// Registers the game's ten tags with the engine (safe to call more than once).
void RegisterGameTags();
/// Makes the components of the game's flow and services known to content files by name.
void RegisterGameComponents();
/// Paints and registers the images of the game's screens (see UiArt.h).
void RegisterGameAssets();

/// Applies the flags to the saved data of the installed preferences store (reset first, then
/// the level) and installs the analytics back end that writes into `dataDir`. False, with an
/// error line, when the store could not be written.
bool ApplyGameOptions(const GameOptions& options, const std::filesystem::path& dataDir);

}  // namespace tb
