#pragma once
// The game left running for a long time: the autopilot plays the level loop in one World (it
// taps continue after each level and try again after each failure, as a player would), and
// every few seconds of real time a sample says how big the process is, how long frames take
// and how many objects and physics bodies the World holds. Memory or objects that keep growing
// from one level cycle to the next are a leak the player would meet after an evening of play.

#include "engine/Input.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tb {

class World;

class SoakRun {
 public:
  struct Config {
    double Minutes = 30.0;          ///< real time to play for
    double SampleSeconds = 5.0;     ///< real time between samples
    double LevelTimeout = 300.0;    ///< game seconds a level may last before it is played again
    uint32_t Seed = 1;
    int Width = 540, Height = 1170;
    std::optional<Rect> SafeArea;
    float FrameTime = 1.0f / 60.0f;
    std::string FirstScene = "boot";
  };

  /// One look at the running game.
  struct Sample {
    double WallSeconds = 0.0;   ///< real time since the first frame
    double SimSeconds = 0.0;    ///< game time since the first frame
    long Frames = 0;
    int Completed = 0;          ///< levels ended by the game as completed so far
    int Failed = 0;             ///< and as failed
    int TimedOut = 0;           ///< levels played again after LevelTimeout without an end
    int SavedLevel = 0;         ///< the saved level now
    double ResidentMb = 0.0;    ///< resident memory of the process
    double FrameMs = 0.0;       ///< mean real time of one frame since the last sample
    double FrameMsMax = 0.0;    ///< and the longest
    long Objects = 0;           ///< objects of the World, templates included
    int Bodies = 0;             ///< rigid bodies in the 3D simulation
    int StaticColliders = 0;    ///< colliders without a body
    /// Set on the look taken a second of game time after a level was loaded: its template.
    /// Everything outside the level is then the same on every cycle unless something of an
    /// earlier level stayed, and so are the level's own counts while its content is the same
    /// (a creature's saved wounds change it).
    std::string LevelStart;
    long LevelObjects = 0;      ///< objects of the level's own tree then
    /// The creatures in play at a level start (none: all three 0). A standing voxel has its
    /// own kinematic body and a loose one its simulated body, so a creature's wounds change
    /// the body count by exactly these: the bodies less both are what the rest of the game holds.
    int Creatures = 0;
    std::string CreatureName;   ///< the (first) creature's object name: which model it is
    long CreatureObjects = 0;   ///< objects of the creatures' trees (their removed voxels stay, inactive)
    int CreatureVoxels = 0;     ///< voxels still attached and active (back voxels are inactive, bodiless)
    int CreatureLoose = 0;      ///< voxels knocked off and still moving
    int CreatureHealth = 0;     ///< the creatures' health summed
    /// {"wall_s":…,"sim_s":…,"frames":…,"completed":…,"failed":…,"timeouts":…,"level":…,
    ///  "rss_mb":…,"frame_ms":…,"frame_ms_max":…,"objects":…,"bodies":…,"static_colliders":…},
    ///  with "start":"…","level_objects":… last for a level start, and after them
    ///  "creature":{"name":…,"objects":…,"voxels":…,"loose":…,"health":…} when a creature is in play
    std::string JsonLine() const;
  };

  /// Loads the first scene into `world` and plays with the autopilot for the configured time,
  /// handing `onSample` a sample every SampleSeconds, a look a second after each level start
  /// and a last sample at the end (after the look at a level that had started by then).
  /// False when the first scene did not load.
  static bool Run(World& world, const Config& config, const std::function<void(const Sample&)>& onSample);

  /// Fills the creature fields of `look` from the creatures of `world`'s loaded scenes.
  static void LookAtCreatures(const World& world, Sample& look);

  /// Resident memory of this process in megabytes (/proc/self/statm), 0 when unknown.
  static double ResidentMegabytes();
};

}  // namespace tb
