#pragma once
// Follows the player through a headless level run for the difficulty table: his closest call
// (the least margin between his body, board included, and any fail volume while the game was
// playing, sampled once a frame) and
// what he carried at the end (his number, his board's length).

#include "engine/Handle.h"
#include "engine/Math.h"
#include "game/core/GameEvents.h"

#include <array>
#include <cstdint>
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

  /// A fail volume's box in the world, worked out once rather than once for every point
  /// measured against it: its centre and, for each of its axes, the direction and half size
  /// (an axis of no size is left out).
  struct BoxFrame {
    Vec3 Centre{0.0f};
    std::array<Vec3, 3> Dir{};
    std::array<float, 3> Half{};
    std::array<bool, 3> Used{};
    float Reach = 0.0f;  ///< no point of the box is farther than this from its centre
  };

 private:
  World& _world;
  Handle<GameObject> _rider;        // the object carrying the player's controller
  std::vector<Handle<Collider>> _body;  // the colliders of his body: his own, his board's
  Handle<Transform> _board;
  std::vector<Handle<Collider>> _failVolumes;
  /// Each box volume's frame as last worked out, and the pose and shape it was worked out for.
  struct KeptFrame {
    bool Known = false;
    uint64_t Pose = 0;
    Vec3 Center{0.0f}, Size{0.0f};
    BoxFrame Frame;
  };
  std::vector<KeptFrame> _volumeFrames;
  std::optional<CloseCall> _closest;
  bool _wasPlaying = false;
};

}  // namespace tb
