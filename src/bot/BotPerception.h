#pragma once
// What the autopilot sees of the tube run, read fresh each frame from the scene the way a
// player reads the screen: where the rider is on the tube and at what angle, how fast he
// goes, his number, and the pieces ahead (gates with their labels, obstacles, fail volumes,
// rival riders with their numbers, rails) as stretches along the track and arcs around it.
// Nothing here calls into the game's components or writes to the scene. The pieces are found
// through the ComponentIndex (the riders, gates and obstacles list themselves) and the
// perception's BotSceneIndex (tracks, tagged volumes), never by a walk of the scene a frame.

#include "bot/BotSceneIndex.h"
#include "bot/ColliderLists.h"
#include "bot/TrackProjections.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Spline.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tb {

class Collider;
class GameObject;
class SplineComponent;
class TextLabel;
class World;

/// The number rule of the level, as its labels show it.
enum class BotNumberMode { Size, Power, Board };

class BotPerception {
 public:
  enum class PieceKind { Gate, Obstacle, Fail, Rider, Rail, Finish };

  /// A piece near the track: where it lies along the track (units ahead of the rider, near and
  /// far edge) and around it (degrees, in the rider's angle measure), plus what its label says.
  struct Piece {
    PieceKind Kind = PieceKind::Gate;
    float AheadNear = 0.0f, AheadFar = 0.0f;
    float AngleMin = 0.0f, AngleMax = 0.0f;
    bool FullCircle = false;          ///< reaches the centre line: no angle passes it
    float LateralMin = 0.0f, LateralMax = 0.0f;  ///< along the track's right vector
    std::optional<int> Value;         ///< a gate's or a rival's number
    bool LeftRail = false;
    float AngleMid() const { return 0.5f * (AngleMin + AngleMax); }
    float LateralMid() const { return 0.5f * (LateralMin + LateralMax); }
  };

  /// A box that holds every outline point of a collider: its centre and three half sides, in
  /// world space.
  struct OutlineBox {
    Vec3 Centre{0.0f};
    std::array<Vec3, 3> Half{};
  };

  struct View {
    bool HasRider = false;
    Vec3 RiderPosition{0.0f};
    const SplineComponent* Track = nullptr;
    float TrackLength = 0.0f;
    SplineSample RiderSample;       ///< the rider projected onto the track
    float RiderAngle = 0.0f;        ///< degrees around the track, 0 on the floor, + to the right
    float RiderLateral = 0.0f;      ///< units along the track's right vector
    float RiderRadial = 0.0f;       ///< distance from the centre line
    float Speed = 0.0f;             ///< units per second along the track (estimated)
    std::optional<int> RiderNumber; ///< as the rider's label shows it
    BotNumberMode Mode = BotNumberMode::Board;
    std::vector<Piece> Pieces;      ///< within the look-ahead, nearest first
  };

  /// How far ahead pieces are read: this many seconds of travel, at least `MinLookAhead` units.
  float LookAheadSeconds = 1.5f;
  float MinLookAhead = 18.0f;
  /// The share of the look-ahead within which the planner weighs a rival (BotPlanner reads it).
  static constexpr float kRivalShare = 0.8f;
  /// Rivals are read only this far into the look-ahead (a share of it) and only ahead of the
  /// rider: the planner weighs none beyond or behind, so their outlines need no projection.
  /// Never below kRivalShare while the look-ahead is the planner's, or rivals it weighs go unread.
  float RivalShare = kRivalShare;

  /// Reads the scene of `world`. A scene without a rider gives a view with HasRider false.
  View Look(const World& world, double now);

  /// Forgets what was learned about the last scene (its track and speed).
  void Reset();

  /// The tracks, tagged volumes and buttons of the scenes, as of the last Look or Refresh.
  BotSceneIndex& Scene() { return _scene; }
  const BotSceneIndex& Scene() const { return _scene; }

  /// The angle of `point` around the track at `sample`, in the measure of a rider's rotator:
  /// 0 below the centre line, positive turning toward the track's right. In (-180, 180].
  static float AngleAround(const SplineSample& sample, Vec3 point);
  /// The number a label shows: "+2" -> 2, "-3" -> -3, "x2" -> 2, "16" -> 16; none for text
  /// without digits.
  static std::optional<int> ReadNumber(const std::string& text);
  /// The label text that belongs to `object`: its own or a child's, else the nearest in its
  /// parent's piece. Empty when there is none.
  static std::string LabelOf(const GameObject& object);
  /// The number mode of a level root, from what the level holds.
  static BotNumberMode ModeOfLevel(const GameObject& levelRoot);

 private:
  /// The track the rider is on, and in `at` the rider projected onto it.
  const SplineComponent* ChooseTrack(Vec3 rider, SplineSample& at);
  void AddPiece(View& view, const GameObject& object, PieceKind kind, float lookAhead);
  /// Whether every outline point of `colliders` finds its nearest place on the track over the
  /// window [from, to] among (cut, to] (with `ahead`; else among [from, cut)), shown by bounds;
  /// false where they do not show it.
  bool OutlineOnlyPast(const View& view, const std::vector<const Collider*>& colliders, float from, float to, float cut, bool ahead);

  ColliderLists _colliders;              ///< the pieces' colliders
  ChildLists<TextLabel> _riderLabels;    ///< the rider's labels (the first shown is his number)
  const World* _world = nullptr;

  BotSceneIndex _scene;
  TrackProjections _projections;  ///< the pieces' outline points on the track
  std::vector<SplineSample> _samples;  ///< a piece's outline projected (kept for its room)
  std::vector<const Collider*> _pieceColliders;  ///< a piece's colliders (kept for its room)
  std::vector<OutlineBox> _boxes;      ///< boxes round them (kept for its room)
  std::vector<Vec3> _points;           ///< their outline points (kept for its room)
  std::vector<Vec3> _outline;          ///< one collider's outline points (kept for its room)
  Handle<SplineComponent> _track;
  Handle<GameObject> _level;
  BotNumberMode _mode = BotNumberMode::Board;
  double _lastTime = -1.0;
  float _lastDistance = 0.0f;
  float _speed = 0.0f;
};

}  // namespace tb
