#pragma once
// Every tag name of the project: the engine's seven standard tags, then the game's ten.
// Each constant's value is its own name.

#include <string>
#include <vector>

namespace tb::R {

struct Tag {
  static constexpr const char* Untagged = "Untagged";
  static constexpr const char* Respawn = "Respawn";
  static constexpr const char* Finish = "Finish";
  static constexpr const char* EditorOnly = "EditorOnly";
  static constexpr const char* MainCamera = "MainCamera";
  static constexpr const char* Player = "Player";
  static constexpr const char* GameController = "GameController";
  static constexpr const char* Level = "Level";
  static constexpr const char* LimitTrigger = "LimitTrigger";
  static constexpr const char* Tube = "Tube";
  static constexpr const char* JumpTrigger = "JumpTrigger";
  static constexpr const char* Gate = "Gate";
  static constexpr const char* Rail = "Rail";
  static constexpr const char* Skate = "Skate";
  static constexpr const char* Fail = "Fail";
  static constexpr const char* Voxel = "Voxel";
  static constexpr const char* VoxelFinishTriggers = "VoxelFinishTriggers";

  /// The game's own ten tags, in order (registered with the engine at start-up).
  static const std::vector<std::string>& GameTags() {
    static const std::vector<std::string> tags{Level, LimitTrigger, Tube, JumpTrigger, Gate,
                                               Rail,  Skate,        Fail, Voxel,       VoxelFinishTriggers};
    return tags;
  }
};

}  // namespace tb::R
