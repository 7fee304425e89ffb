#pragma once
// Where the autopilot wants the rider to be: an angle around the tube, or, on rails, a
// sideways offset between the two rails. It scores the angles a rider can take against the
// pieces within the look-ahead: fail volumes and (where they can end the run) obstacles are
// walls, good gates and beatable rivals pull, bad gates, other obstacles and bigger rivals
// push. Nearer pieces weigh more, and a turn that would sweep through a wall before the
// rider gets past it counts as hitting it.

#include "bot/BotPerception.h"

namespace tb {

class BotPlanner {
 public:
  struct Plan {
    bool OnRails = false;
    float WantedAngle = 0.0f;    ///< degrees around the tube (tube riding)
    float WantedLateral = 0.0f;  ///< units along the track's right vector (rails)
  };

  /// Candidate angles lie within ±MaxAngle.
  float MaxAngle = 76.0f;
  float AngleStep = 2.0f;
  /// Degrees a turn takes per second (how fast the finger is moved).
  float TurnRate = 220.0f;
  /// Degrees kept clear on each side of a wall (the rider's own width and a margin).
  float WallMargin = 14.0f;

  /// The plan for what the rider sees now.
  Plan Decide(const BotPerception::View& view);

  /// The cost of riding at `angle` for the pieces of `view` (lower is better).
  float Cost(const BotPerception::View& view, float angle) const;

 private:
  float RailsMidpoint(const BotPerception::View& view) const;
  float _lastWanted = 0.0f;
};

}  // namespace tb
