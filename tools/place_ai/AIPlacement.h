#pragma once
// Puts a level's AI riders onto its tube as the game would see them placed, and reports
// where they ended up so that the author can paste the poses into the level file.

#include <filesystem>
#include <string>

namespace tb {

struct AIPlacementResult {
  bool Ok = false;
  std::string Error;   ///< one line, when not Ok
  std::string Report;  ///< a JSON array: one {"object", "position", "rotation"} a placed object
  int Riders = 0;      ///< AI riders placed
};

/// Loads the level template in `levelFile` (with the templates of `contentDir`), builds it in a
/// scratch World without running a frame, turns every AI rider by `additionalRotation` degrees
/// and places it: through each AIEditorHelper, then the riders under none. Nothing is written.
AIPlacementResult PlaceLevelAI(const std::filesystem::path& levelFile, const std::filesystem::path& contentDir,
                               int additionalRotation);

}  // namespace tb
