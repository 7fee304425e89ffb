#pragma once
// The autopilot of the spline skater. It reads the scene as a player reads the screen: where
// the skater rides (his angle round the track, or his shift across a flat one), the gates
// with their labels, the spikes, the spike walls across the track, and the hop preview that
// shows whether a hop to either side would land. It steers for the best good gate that keeps
// clear of the spikes, rides to the lip before a spike wall and hops only once the preview
// shows a landing beyond the wall, keeps the board between the rails, and keeps its finger
// off the screen in the air.

#include "bot/ColliderLists.h"
#include "bot/TrackProjections.h"
#include "engine/Math.h"

#include <vector>

namespace tb {

class BotFinger;
class HopPreview;
class InputState;
class PlayerController2;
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
  /// The best angle (or shift) in [lo, hi]; pieces up to `behind` units back still count.
  float Choose(float current, bool flat, float lo, float hi, float behind) const;

  std::vector<Piece> _pieces;
  TrackProjections _projections;  ///< the pieces' outline points on the track
  ColliderLists _colliders;       ///< the pieces' colliders
  std::vector<SplineSample> _samples;  ///< a piece's outline projected (kept for its room)
  Plan _plan;
};

}  // namespace tb
