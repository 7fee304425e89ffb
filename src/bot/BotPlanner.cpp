#include "bot/BotPlanner.h"

#include "bot/BotAngles.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {

using Piece = BotPerception::Piece;
using Kind = BotPerception::PieceKind;

constexpr float kWall = 1000.0f;       // riding into it ends the run
constexpr float kSweep = 600.0f;       // turning through it on the way ends the run too
constexpr float kBadPiece = 110.0f;    // costs board length or a step of the number
constexpr float kGoodGate = 45.0f;
constexpr float kGoodRider = 35.0f;
constexpr float kBiggerRider = 40.0f;


/// How far `angle` is inside the piece's arc widened by `margin` on each side: 1 at its
/// middle, 0 at the widened edge, negative outside.
float Inside(const Piece& piece, float angle, float margin) {
  const float half = 0.5f * (piece.AngleMax - piece.AngleMin) + margin;
  if (half <= 0.0f) return -1.0f;
  return 1.0f - std::abs(Wrap180(angle - piece.AngleMid())) / half;
}

/// Does a turn from `from` to `to` pass through the piece's arc widened by `margin`?
bool Sweeps(const Piece& piece, float from, float to, float margin) {
  const float lo = std::min(from, to), hi = std::max(from, to);
  const float mid = piece.AngleMid();
  // Bring the arc next to the turn (both sit within about ±90 of the floor).
  const float m = lo + Wrap180(mid - lo);
  const float half = 0.5f * (piece.AngleMax - piece.AngleMin) + margin;
  return m + half >= lo && m - half <= hi;
}

bool Alongside(const Piece& piece) { return piece.AheadNear <= 3.0f && piece.AheadFar >= -1.0f; }

}  // namespace

float BotPlanner::Cost(const BotPerception::View& view, float angle) const {
  const float speed = std::max(view.Speed, 5.0f);
  // The perception's look-ahead with its default tuning: it reads the rivals weighed below.
  const float lookAhead = std::max(18.0f, speed * 1.5f);
  const float current = view.RiderAngle;
  const int mine = view.RiderNumber.value_or(0);
  float cost = 0.0f;

  for (const Piece& piece : view.Pieces) {
    if (piece.AheadFar < -1.0f) continue;  // passed
    const float near = std::max(piece.AheadNear, 0.0f);
    const float weight = 1.0f + 2.0f * (1.0f - std::clamp(near / lookAhead, 0.0f, 1.0f));

    auto wall = [&](float penalty, float sweepPenalty) {
      if (piece.FullCircle) return;  // spans the whole tube: no angle avoids it
      if (Inside(piece, angle, WallMargin) > 0.0f) cost += penalty * weight;
      // The rider reaches the piece while he is still turning: the way there counts too.
      const float turnTime = std::abs(angle - current) / TurnRate;
      if (piece.AheadNear < speed * turnTime + 2.0f && Sweeps(piece, current, angle, WallMargin)) cost += sweepPenalty * weight;
    };

    switch (piece.Kind) {
      case Kind::Fail:
        wall(kWall, kSweep);
        break;
      case Kind::Obstacle:
        // In the 2048 mode an obstacle takes a step; at the first step it ends the run.
        if (view.Mode == BotNumberMode::Power && mine <= 1) {
          wall(kWall, kSweep);
        } else {
          wall(view.Mode == BotNumberMode::Power ? 3.0f * kBadPiece : kBadPiece, 0.5f * kBadPiece);
        }
        break;
      case Kind::Gate: {
        if (!piece.Value || *piece.Value == 0) break;
        const float size = static_cast<float>(std::min(std::abs(*piece.Value), 50));
        if (*piece.Value > 0) {
          const float in = Inside(piece, angle, -3.0f);
          if (in > 0.0f) cost -= (kGoodGate + 3.0f * size) * weight * (0.5f + 0.5f * in);
        } else if (Inside(piece, angle, 0.5f * WallMargin) > 0.0f) {
          cost += (kBadPiece + 3.0f * size) * weight;
        }
        break;
      }
      case Kind::Rider: {
        if (!piece.Value || piece.AheadFar < 0.0f || piece.AheadNear > BotPerception::kRivalShare * lookAhead) break;
        const float in = Inside(piece, angle, 4.0f);
        if (in <= 0.0f) break;
        const int theirs = *piece.Value;
        if (view.Mode == BotNumberMode::Board) {
          cost -= kGoodRider * weight * in;
        } else if (view.Mode == BotNumberMode::Size) {
          cost += (theirs <= mine ? -kGoodRider : kBiggerRider) * weight * in;
        } else if (theirs == mine) {
          cost -= kGoodRider * weight * in;
        }
        break;
      }
      case Kind::Rail:
      case Kind::Finish:
        break;
    }
  }
  // Calm riding: stay with the last choice unless something is gained, and lean to the floor.
  cost += 0.08f * std::abs(angle - _lastWanted) + 0.03f * std::abs(angle);
  return cost;
}

float BotPlanner::RailsMidpoint(const BotPerception::View& view) const {
  float left = 0.0f, right = 0.0f;
  int nLeft = 0, nRight = 0;
  for (const Piece& piece : view.Pieces) {
    if (piece.Kind != Kind::Rail || !Alongside(piece)) continue;
    (piece.LeftRail ? left : right) += piece.LateralMid();
    ++(piece.LeftRail ? nLeft : nRight);
  }
  if (nLeft == 0 || nRight == 0) return 0.0f;
  return 0.5f * (left / static_cast<float>(nLeft) + right / static_cast<float>(nRight));
}

BotPlanner::Plan BotPlanner::Decide(const BotPerception::View& view) {
  Plan plan;
  bool left = false, right = false;
  for (const Piece& piece : view.Pieces) {
    if (piece.Kind == Kind::Rail && Alongside(piece)) (piece.LeftRail ? left : right) = true;
  }
  // Rails start with the rider turned back to the floor; between them the drag moves him
  // sideways, and near the floor a turn does nearly the same, so one rule serves both.
  if (left && right && std::abs(view.RiderAngle) < 30.0f) {
    plan.OnRails = true;
    plan.WantedLateral = RailsMidpoint(view);
    _lastWanted = 0.0f;
    return plan;
  }
  float best = 0.0f, bestCost = 0.0f;
  bool first = true;
  for (float a = -MaxAngle; a <= MaxAngle + 1e-3f; a += AngleStep) {
    const float c = Cost(view, a);
    if (first || c < bestCost) {
      best = a;
      bestCost = c;
      first = false;
    }
  }
  plan.WantedAngle = best;
  _lastWanted = best;
  return plan;
}

}  // namespace tb
