#pragma once
// One level played headless to its end, by the autopilot or with no finger at all, and the
// one-line summary of how it went. The outcome is what the game itself announced on its bus
// (Completed or Failed); a level that announces neither within the time-out ends as one. A run
// without input that reaches the marble cannon ends as "waiting": only a touch goes on there.

#include "engine/Input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tb {

class World;

class HeadlessLevelRun {
 public:
  struct Config {
    bool Bot = false;               ///< the autopilot plays; otherwise one tap starts the level, then nobody touches the screen
    double Timeout = 300.0;         ///< seconds of game time before the run ends as a time-out
    uint32_t Seed = 1;              ///< the game's random numbers
    int Width = 540, Height = 1170;
    std::optional<Rect> SafeArea;
    float FrameTime = 1.0f / 60.0f;
    std::string FirstScene = "boot";
  };

  struct Summary {
    bool Started = false;   ///< the first scene loaded
    int Level = 0;          ///< the saved level played (0 is the first)
    std::string Template;   ///< the level template's name ("" if no level was announced)
    std::string Mode;       ///< "size", "2048", "board", "cube", "skater" or "marble"
    /// "completed", "failed", "timeout", or "waiting": a run without input reached the marble
    /// cannon, which fires only when touched
    std::string Outcome;
    /// Game time from the first scene's load to the end: the boot, the start screen up to
    /// the tap that starts play, and the play itself.
    double SimSeconds = 0.0;
    long Frames = 0;
    /// The creature of a voxel level: its number and its health when the level began and
    /// when the run ended (as the health bar shows it, never below 0).
    struct CreatureHealth {
      int Id = 0;
      int HealthBefore = 0;
      int HealthAfter = 0;
    };
    std::optional<CreatureHealth> Creature;
    /// A level template passed over because it could not be played (see LevelLoader).
    struct SkippedLevel {
      int Index = 0;         ///< its place in the playing order
      std::string Template;  ///< its name
    };
    std::vector<SkippedLevel> Skipped;
    /// The cannon of a marble level: the balls handed to it and the balls it fired.
    struct CannonBalls {
      int Received = 0;
      int Fired = 0;
    };
    std::optional<CannonBalls> Cannon;
    /// The rider's least margin to a fail volume while playing (see LevelRunTracker), and his
    /// number and board at the end, where the mode has them.
    std::optional<float> Closest;
    std::string ClosestTo;
    std::optional<int> Number;
    std::optional<float> Board;
    /// Wall seconds spent inside Bullet's own step over the whole run: the one figure of the
    /// line that differs between machines and runs, so that a frame's cost splits into
    /// Bullet's and the game's.
    double BulletSeconds = 0.0;
    /// {"level":N,"template":"…","mode":"…","outcome":"…","sim_seconds":S,"frames":F}, then
    /// "skipped":[{"index":…,"template":"…"}] when templates were passed over, "balls":N (handed
    /// to its cannon) and "fired":M for a marble level, and for a level with a creature
    /// "creature":{"id":…,"health_before":…,"health_after":…}, then "number":N and "board":B
    /// where the rider has them and "closest":{"margin":M,"volume":"…"} before the end, and
    /// last "bullet_s":B.
    std::string JsonLine() const;
  };

  /// Loads the first scene into `world` and plays frames of the fixed time until the game
  /// announces the end of the level, the time-out passes or the game quits.
  static Summary Run(World& world, const Config& config);
};

}  // namespace tb
