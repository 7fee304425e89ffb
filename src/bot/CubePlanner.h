#pragma once
// The autopilot's plan for the cube runner. It reads the run as a player reads the screen
// (the player cube and its number, the AI cubes with their numbers and where they drift, the
// spike beds, the guard at the end) into the shared view of the track, and picks the angle
// around the tube to ride at: toward the nearest cube it can absorb, away from bigger ones,
// and never into or through a bed of spikes. It keeps off the scene's components: it reads
// positions, colliders and labels only.

#include "bot/BotPerception.h"
#include "bot/BotPlanner.h"
#include "bot/ColliderLists.h"
#include "bot/TrackProjections.h"
#include "engine/Handle.h"

#include <vector>

namespace tb {

class GameObject;
class LevelComponent;
class SplineComponent;
class World;

class CubePlanner {
 public:
  /// Candidate angles lie within ±MaxAngle.
  float MaxAngle = 76.0f;
  float AngleStep = 2.0f;
  /// Degrees a turn takes per second (how fast the finger is moved).
  float TurnRate = 200.0f;
  /// Degrees kept clear of a spike bed beyond the cube's own half width.
  float WallMargin = 14.0f;
  /// Units ahead that are read: this many seconds of travel, at least MinLookAhead.
  float LookAheadSeconds = 2.0f;
  float MinLookAhead = 22.0f;

  /// Whether the scene plays the cube runner: it has a live player cube.
  static bool Applies();

  /// What the player sees of the cube run now. A scene without a player cube or a level
  /// track gives a view with HasRider false.
  BotPerception::View Look(const World& world, double now);
  /// The angle to ride at for `view`.
  BotPlanner::Plan Decide(const BotPerception::View& view);
  /// The cost of riding at `angle` (lower is better).
  float Cost(const BotPerception::View& view, float angle) const;

 private:
  /// Learns the level's track and pieces once per level: they are all there from its start
  /// (AI cubes only ever go).
  void LearnLevel(const World& world);
  void AddCube(BotPerception::View& view, const GameObject& cube, float lookAhead) const;
  /// The cube to chase in `view`, or null.
  const BotPerception::Piece* ChooseTarget(const BotPerception::View& view) const;
  void AddVolume(BotPerception::View& view, const GameObject& volume, BotPerception::PieceKind kind, float lookAhead);
  /// What Cost takes from `view` at every angle, worked out once: the pieces that count with
  /// their weights, the chosen cube among them.
  void Weigh(const BotPerception::View& view) const;
  /// Cost at `angle` of the view last weighed.
  float WeighedCost(float angle) const;

  Handle<LevelComponent> _level;
  Handle<SplineComponent> _track;
  std::vector<Handle<GameObject>> _cubes, _spikes, _guards;
  /// The volumes' corners on the track: spikes and guards stand still, so most answers hold
  /// from one frame to the next.
  TrackProjections _projections;
  std::vector<SplineSample> _samples;  ///< a volume's corners projected (kept for its room)
  ColliderLists _colliders;            ///< the volumes' colliders
  double _lastTime = -1.0;
  float _lastDistance = 0.0f;
  float _speed = 0.0f;
  float _playerHalfAngle = 6.0f;
  float _lastWanted = 0.0f;
  // What Weigh took from the view.
  mutable std::vector<std::pair<const BotPerception::Piece*, float>> _weighed;
  mutable float _costSpeed = 0.0f, _costCurrent = 0.0f, _costMargin = 0.0f;
  mutable int _costMine = 0;
};

}  // namespace tb
