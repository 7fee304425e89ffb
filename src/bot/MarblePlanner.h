#pragma once
// The autopilot of the marble runner. On the track it reads the run as a player reads the
// screen (the waiting marbles, the marble gates and their labels, the red bumpers) and picks
// the angle around the tube to roll at: toward the nearest heap of marbles and the plus
// gates, away from minus gates and bumpers (the group trails behind the ball, so what the
// ball passes the group passes too). At the cannon it touches the creature where most of it
// still stands, holds a moment and lets go, ball by ball, until the cannon is empty.

#include "bot/BotFinger.h"
#include "bot/TrackProjections.h"
#include "engine/Fields.h"
#include "engine/Handle.h"
#include "engine/Math.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace tb {

class Camera;
class CannonController;
class GameObject;
class MeshCollider;
class SplineComponent;
class VoxelObjectComponent;
class World;

class MarblePlanner {
 public:
  /// Candidate angles lie within ±MaxAngle.
  float MaxAngle = 72.0f;
  float AngleStep = 2.0f;
  /// Degrees the group spreads round the ball: the room kept from bumpers and minus gates.
  float GroupSpread = 30.0f;
  /// Units ahead of the ball that are read.
  float LookAhead = 28.0f;
  /// Frames a touch on the creature is held before it is let go, and seconds between shots.
  int HoldFrames = 15;
  double ShotInterval = 0.3;
  /// Seconds after the cannon takes over before the first touch (the camera swings round).
  double SettleTime = 1.2;

  /// Whether the scene plays the marble runner: it has a live marble player.
  static bool Applies();
  /// One frame of the marble run: steers on the track or fires at the cannon. False when the
  /// scene is not a marble run (someone else drives).
  bool Drive(World& world, BotFinger& finger);

  /// The cost of rolling at `angle` (lower is better), from the pieces last read.
  float Cost(float angle) const;
  /// The point of `creature` with the most of it around: the middle of the densest block of
  /// still attached voxels, or none when nothing stands.
  static std::optional<Vec3> MostWhole(const VoxelObjectComponent& creature);
  /// The attached voxel nearest `target` that a ray from `cam` reaches on `voxels`, or none.
  static std::optional<Vec3> VisibleVoxelNear(const VoxelObjectComponent& creature, Vec3 target, const Camera& cam,
                                              LayerMask voxels);

 private:
  /// The centres of the still attached voxels of `creature`, in its voxel order: what both
  /// searches above read, found once for a shot.
  /// `shapes` (optional) keeps the voxels' colliders between walks.
  static std::vector<Vec3> AttachedCentres(const VoxelObjectComponent& creature,
                                           std::unordered_map<const GameObject*, Handle<MeshCollider>>* shapes = nullptr);
  static std::optional<Vec3> MostWhole(const std::vector<Vec3>& centres);
  static std::optional<Vec3> VisibleVoxelNear(const std::vector<Vec3>& centres, Vec3 target, const Camera& cam, LayerMask voxels);

  struct Piece {
    enum class Kind { Marble, GoodGate, BadGate, Bumper } Type = Kind::Marble;
    float Ahead = 0.0f;  ///< units along the track ahead of the ball
    float Angle = 0.0f;  ///< degrees around the track
    float Half = 5.0f;   ///< half of its width, degrees
    float Weight = 1.0f;  ///< how much it counts: more the nearer it is
    float Reach = 17.0f;  ///< degrees from its middle within which the ball or the group meets it
  };
  void LearnLevel(World& world);
  void Read(World& world);
  void Steer(World& world, BotFinger& finger);
  void Shoot(World& world, BotFinger& finger, CannonController& cannon);
  /// AttachedCentres of `creature`, kept from the last shot while the creature has lost nothing
  /// and has not moved (a walk of its thousands of voxels cost more than the rest of a frame).
  const std::vector<Vec3>& KeptCentres(const VoxelObjectComponent& creature);

  Handle<SplineComponent> _track;
  Handle<VoxelObjectComponent> _centresOf;
  int _centresHealth = 0;
  size_t _centresCount = 0;
  Mat4 _centresRoot{1.0f};
  std::vector<Vec3> _centres;
  std::unordered_map<const GameObject*, Handle<MeshCollider>> _shapes;  // of _centresOf's voxels
  std::vector<Handle<GameObject>> _gates, _bumpers;
  std::vector<Piece> _pieces;
  TrackProjections _projections;  ///< the pieces' places on the track
  float _riderAngle = 0.0f;
  float _lastWanted = 0.0f;
  // The cannon: when it took over, the touch in progress and when the last one ended.
  Handle<CannonController> _cannon;
  double _activeSince = -1.0;
  int _heldFrames = -1;
  double _lastShot = -1.0;
  Vec3 _aimAt{0.0f};
};

}  // namespace tb
