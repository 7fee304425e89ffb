#pragma once
// Follows the player through a headless level run for the difficulty table: his closest call
// (the least margin between his body, board included, and any fail volume while the game was
// playing, sampled once a frame) and
// what he carried at the end (his number, his board's length).

#include "engine/Handle.h"
#include "engine/Math.h"
#include "game/core/GameEvents.h"

#include <optional>
#include <string>
#include <vector>

namespace tb {

class Collider;
class GameObject;
class Transform;
class World;

class LevelRunTracker {
 public:
  /// The nearest approach to a fail volume: the margin (units between the rider's body and
  /// the volume's box, 0 when he touched it), the volume's name and when it happened.
  struct CloseCall {
    float Margin = 0.0f;
    std::string Volume;
    double Seconds = 0.0;  ///< game time since the run began, as sim_seconds counts it
  };

  explicit LevelRunTracker(World& world);
  ~LevelRunTracker();
  LevelRunTracker(const LevelRunTracker&) = delete;
  LevelRunTracker& operator=(const LevelRunTracker&) = delete;

  /// Measures the rider against every fail volume of the level; call once a frame.
  void Sample();

  const std::optional<CloseCall>& Closest() const { return _closest; }
  /// The number the rider carries now (size and cube modes: his number; 2048 mode: the power
  /// of two shown), none in a mode without one.
  std::optional<int> Number() const;
  /// The length of his board now, none for a rider without one.
  std::optional<float> Board() const;

  void OnLevelLoaded(GameEvents::LevelLoaded e);

  /// The distance from `point` to the box of `box` (0 inside it), in world units.
  static float DistanceToBox(const Collider& box, Vec3 point);

 private:
  World& _world;
  Handle<GameObject> _rider;        // the object carrying the player's controller
  std::vector<Handle<Collider>> _body;  // the colliders of his body: his own, his board's
  Handle<Transform> _board;
  std::vector<Handle<Collider>> _failVolumes;
  std::optional<CloseCall> _closest;
  bool _wasPlaying = false;
};

}  // namespace tb
