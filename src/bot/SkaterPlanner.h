#pragma once
// The autopilot of the spline skater. It reads the scene as a player reads the screen: where
// the skater rides (his angle round the track, or his shift across a flat one), the gates
// with their labels, the spikes, the spike walls across the track, and the hop preview that
// shows whether a hop to either side would land. It steers for the best good gate that keeps
// clear of the spikes, rides to the lip before a spike wall and hops only once the preview
// shows a landing beyond the wall, keeps the board between the rails, and keeps its finger
// off the screen in the air.
//
// The pieces are read once a frame. Where the scene has a hop preview, the preview asks the
// planner at its late update whether both sides will be read: the planner reads the pieces
// then, and uses that reading at the frame's end while nothing it read has changed since, so
// the preview's long casts are made only in the frames that need them.

#include "bot/ColliderLists.h"
#include "bot/TrackProjections.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tb {

class BotFinger;
class Collider;
class GameObject;
class HopPreview;
class InputState;
class PlayerController2;
class Transform;
class World;
struct SplineSample;

class SkaterPlanner {
 public:
  /// How far ahead (units along the track) pieces are read.
  float LookAhead = 32.0f;
  /// A spike wall this close ahead sends the skater to the lip to hop it.
  float WallAhead = 48.0f;
  /// Clearance kept from spikes: degrees on an open track, units across a flat one.
  float AngleMargin = 10.0f;
  float ShiftMargin = 0.55f;

  /// One frame of the skater's play; false when the scene has no spline skater (the caller
  /// then drives whatever else the scene holds).
  bool Drive(World& world, BotFinger& finger);

  /// What the skater is steering for this frame (for tests and for reading a run).
  struct Plan {
    bool Hop = false;       ///< pushing past the limit or the edge now
    bool ToLip = false;     ///< a wall is ahead: riding up to the hop
    float Wanted = 0.0f;    ///< degrees, or units across
    float Measured = 0.0f;
    bool OnRails = false, InAir = false;
  };
  const Plan& LastPlan() const { return _plan; }
  /// Frames whose pieces were read at the hop preview's late update and held at the frame's
  /// end; and frames that met a wall the preview had not cast both sides for (the preview
  /// casts them then, later in the frame than it would have). For tests and for reading a run.
  uint64_t ReadingsKept() const { return _readingsKept; }
  uint64_t LateCasts() const { return _lateCasts; }

 private:
  /// A piece ahead: its stretch along the track and its span round it (or across it).
  struct Piece {
    float Near = 0.0f, Far = 0.0f;
    float Min = 0.0f, Max = 0.0f;
    bool Gate = false;
    int Value = 0;
    bool Wall = false;
  };
  void Read(const World& world, const PlayerController2& skater, const SplineSample& at, bool flat);

  /// A piece's outline points with their places on the track, kept with the piece from one
  /// reading to the next. A place is kept while it stays the nearest over the sliding window,
  /// decided as TrackProjections decides it (same tests, same order), without its lookups:
  /// a piece's points come in the same order every frame.
  struct Place {
    SplineSample Sample;
    float Distance = 0.0f;         ///< from the point to Sample.Position
    float From = 0.0f, To = 0.0f;  ///< the window the sample is the nearest place of
    bool Known = false;
    int Same = -1;  ///< an earlier point of the piece with the same bits, whose place it takes
    // What the reading makes of the point and its place (worked out again with the place).
    bool HasRadial = false, HasAcross = false, AcrossFlat = false;
    float Radial = 0.0f, Across = 0.0f;
  };
  struct Outlined {
    std::vector<Vec3> Points;
    std::vector<Place> Places;
    bool Used = false;
    uint64_t SharedAt = ~uint64_t{0};  ///< _ownersVersion when Shared was worked out
    bool Shared = false;               ///< a point of it is also another piece's
    bool NearTrack = false;  ///< a point of it came within the reach that leaves pieces out
    bool Within = false;     ///< it lay within the look ahead
  };
  /// Puts `points` into `piece` (keeping the places of points that stay as they were).
  void Reoutline(Outlined& piece, const std::vector<Vec3>& points);
  /// The places of `piece`'s points over [from, to], into `out`, as TrackProjections would.
  void ProjectPiece(const SplineComponent& track, Outlined& piece, float from, float to, std::vector<SplineSample>& out);
  /// Forgets the pieces not read since the last call.
  void SweepPieces();
  /// The nearest wall to hop among the pieces read, or null.
  const Piece* NearestWall() const;
  /// What the frame's reading depended on, so that a reading taken earlier in the frame is
  /// known to hold at its end.
  struct Reading {
    int64_t Frame = -1;
    const PlayerController2* Skater = nullptr;
    const SplineComponent* Track = nullptr;
    uint64_t Structure = 0, FailTags = 0, Poses = 0;
    bool OnTrack = false;  ///< neither in the air nor on rails: the pieces were read
  };
  /// `against`, when given, is the reading compared with: the poses are summed only while the
  /// structure is as it was then (Poses stays 0 otherwise).
  Reading Fingerprint(const World& world, const PlayerController2& skater, const Reading* against = nullptr) const;
  /// The hop preview's question at its late update: reads the frame's pieces now (as Drive
  /// would at the frame's end) and says whether Drive will read the preview's both sides.
  bool WillReadPreview(World& world);
  /// Hands the scene's hop preview the question above, once per preview.
  void AskPreview(World& world);
  /// The best angle (or shift) in [lo, hi]; pieces up to `behind` units back still count.
  float Choose(float current, bool flat, float lo, float hi, float behind) const;

  std::vector<Piece> _pieces;
  TrackProjections _projections;  ///< the outline points of pieces that share a point with another
  std::unordered_map<const GameObject*, Outlined> _outlined;  ///< every other piece's, by its object
  struct KeyHash {
    size_t operator()(const std::array<uint32_t, 3>& k) const {
      return (static_cast<size_t>(k[0]) * 0x9e3779b1u) ^ (static_cast<size_t>(k[1]) * 0x85ebca77u) ^ (static_cast<size_t>(k[2]) * 0xc2b2ae3du);
    }
  };
  std::unordered_map<std::array<uint32_t, 3>, int, KeyHash> _owners;  ///< how many pieces hold a point (by its bits)
  uint64_t _ownersVersion = 0;
  const SplineComponent* _outlinedTrack = nullptr;
  uint64_t _outlinedTrackVersion = 0, _outlinedPoseVersion = 0;
  SplineComponent::Range _range;  ///< the window of the last fresh places, made ready for points behind it
  bool _hasRange = false;
  std::vector<uint8_t> _needs;  ///< ProjectPiece's, kept for its room
  ColliderLists _colliders;       ///< the pieces' colliders
  std::vector<SplineSample> _samples;  ///< a piece's outline projected (kept for its room)
  std::vector<Vec3> _points;           ///< a piece's outline (kept for its room)
  std::vector<const Collider*> _pieceColliders;  ///< a piece's colliders (kept for its room)
  std::vector<Vec3> _onTrack;          ///< places of the window, a reading's
  mutable std::vector<std::pair<const Piece*, float>> _counted;  ///< Choose's pieces and weights
  Plan _plan;

  // The frame's reading, taken at the preview's late update, with what it depended on.
  Reading _reading;
  SplineSample _readAt;      ///< the skater's place on the track, as the reading found it
  std::vector<const Transform*> _readTransforms;  ///< the poses the last Read looked at
  int64_t _droveFrame = -1;  ///< the last frame Drive ran
  uint64_t _readingsKept = 0, _lateCasts = 0;
  uint64_t _previewTypes = ~uint64_t{0};
  Handle<HopPreview> _asked;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);  ///< the preview's question ends with the planner
};

}  // namespace tb
