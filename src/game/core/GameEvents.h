#pragma once
// The game's events: small value records sent on the shared bus. An event type is its record
// type alone, so Start and Completed are different events although both hold one Level.
// Level is always the saved CurrentLevel (0 for the first level) read just before sending.

#include "engine/Handle.h"
#include "engine/Math.h"

#include <cstdint>
#include <string>

namespace tb {

class LevelComponent;

namespace GameEvents {

/// Play begins (the start button or the automatic start).
struct Start {
  int32_t Level = 0;
};
/// The run failed.
struct Failed {
  int32_t Level = 0;
};
/// The player crashed at Position: into a fail volume (Failed follows at once) or into his
/// ragdoll fall (Failed follows when the failure card is due). The moment a crash is seen and
/// heard: its hit effect and its sound start here.
struct Crashed {
  Vec3 Position{0.0f};
};
/// The level was won.
struct Completed {
  int32_t Level = 0;
};
/// The player asked to play the level again.
struct Restart {
  int32_t Level = 0;
};
/// The player asked to go on to the next level.
struct Continue {};
/// The level is in the scene; LevelComponent is its root's marker (may be empty).
struct LevelLoaded {
  int32_t Level = 0;
  Handle<::tb::LevelComponent> LevelComponent;
};
/// A level template of the playing order could not be played and was passed over (sent just
/// before the LevelLoaded of the level played instead).
struct LevelSkipped {
  int32_t TemplateIndex = 0;  ///< its place in the level loader's list
  std::string Template;       ///< its name ("(missing)" when the list names none)
  std::string Reason;         ///< why, in words
};
/// The voxel target's health: its start, before the change and after it.
struct HealthChanged {
  int32_t MaxHealth = 0;
  int32_t PrevHealth = 0;
  int32_t Health = 0;
};

/// The player passed a gate: Good when it gave him something.
struct GatePassed {
  bool Good = true;
};
/// The player took something in: a rival rider or cube absorbed, equal numbers or marbles merged.
struct Absorbed {};
/// The player's rider began (On) or ended grinding a pair of rails.
struct Grinding {
  bool On = false;
};
/// A launched body or a cannon ball hit the creature.
struct Impact {};
/// The player's rider smashed into an obstacle.
struct ObstacleHit {};

}  // namespace GameEvents
}  // namespace tb
