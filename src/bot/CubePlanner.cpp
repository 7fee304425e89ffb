#include "bot/CubePlanner.h"

#include "bot/BotAngles.h"
#include "bot/PieceBoxes.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/LevelComponent.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "game/cube/CubeFailVolume.h"
#include "game/cube/CubeGuard.h"
#include "physics/Collider.h"
#include "render/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tb {

namespace {

using Piece = BotPerception::Piece;
using Kind = BotPerception::PieceKind;

constexpr float kWall = 1000.0f;     // sliding into spikes ends the run
constexpr float kSweep = 600.0f;     // and so does turning through them on the way
constexpr float kPrey = 60.0f;       // a cube to absorb
constexpr float kBigger = 15.0f;     // a bigger cube only bounces off: worth a small detour
constexpr float kBehind = -6.0f;     // cubes this far behind still catch up with the player
constexpr float kSure = 0.05f;       // units that cover a projection's rounding when a volume is left out unprojected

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
  const float m = lo + Wrap180(piece.AngleMid() - lo);
  const float half = 0.5f * (piece.AngleMax - piece.AngleMin) + margin;
  return m + half >= lo && m - half <= hi;
}

/// The centre and corners of a box collider (or the corners of any other's bounds) in world space.
void Corners(const Collider& collider, std::vector<Vec3>& out) {
  const ColliderGeometry g = collider.Geometry();
  if (g.Type == ColliderGeometry::Kind::Box) {
    const Transform& t = collider.GetGameObject().GetTransform();
    const Vec3 half = g.Size * 0.5f;
    out.push_back(t.TransformPoint(g.Center));  // a box round the centre line blocks every angle
    for (int i = 0; i < 8; ++i) {
      const Vec3 sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
      out.push_back(t.TransformPoint(g.Center + half * sign));
    }
    return;
  }
  const Bounds b = collider.GetBounds();
  for (int i = 0; i < 8; ++i) {
    const Vec3 sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    out.push_back(b.Center + b.Extents * sign);
  }
}

/// The number on the label of a cube (its own or its model's), if it shows one.
std::optional<int> NumberOf(const GameObject& cube) {
  if (const TextLabel* label = cube.GetComponentInChildren<TextLabel>()) return BotPerception::ReadNumber(label->GetText());
  return std::nullopt;
}

/// The visible size of a cube: the scale of its collider's object (the model that grows).
float SizeOf(const GameObject& cube) {
  if (const Collider* c = cube.GetComponentInChildren<Collider>()) return c->GetGameObject().GetTransform().LossyScale().y;
  return 1.0f;
}

}  // namespace

bool CubePlanner::Applies() { return static_cast<bool>(CubeController::Instance()); }

void CubePlanner::LearnLevel(const World& world) {
  LevelComponent* level = world.FindObjectOfType<LevelComponent>();
  _level = Handle<LevelComponent>(level);
  _track = level ? level->Spline : Handle<SplineComponent>();
  _cubes.clear();
  _spikes.clear();
  _guards.clear();
  for (AICubeController* ai : world.FindObjectsOfType<AICubeController>()) _cubes.emplace_back(&ai->GetGameObject());
  for (CubeFailVolume* v : world.FindObjectsOfType<CubeFailVolume>()) _spikes.emplace_back(&v->GetGameObject());
  for (CubeGuard* g : world.FindObjectsOfType<CubeGuard>()) _guards.emplace_back(&g->GetGameObject());
  _projections.Clear();
  _lastTime = -1.0;
  _speed = 0.0f;
  _lastWanted = 0.0f;
}

void CubePlanner::AddCube(BotPerception::View& view, const GameObject& cube, float lookAhead) const {
  const Transform& t = cube.GetTransform();
  const float size = SizeOf(cube);
  // The middle of the cube: it sits on the tube's wall and grows inward.
  const Vec3 centre = t.Position() + t.Up() * (0.5f * size);
  if (glm::length(centre - view.RiderPosition) > lookAhead + 15.0f) return;
  const float length = view.TrackLength;
  const SplineSample s = view.Track->Project(centre, view.RiderSample.Percent + kBehind * 2.0f / length,
                                             view.RiderSample.Percent + (lookAhead + 10.0f) / length);
  const float ahead = (s.Percent - view.RiderSample.Percent) * length;
  if (ahead < kBehind || ahead > lookAhead) return;
  Piece piece;
  piece.Kind = Kind::Rider;
  piece.AheadNear = ahead - 0.5f * size;
  piece.AheadFar = ahead + 0.5f * size;
  const float angle = BotPerception::AngleAround(s, centre);
  const float radius = std::max(glm::length(centre - s.Position), 0.5f);
  const float half = glm::degrees(std::atan2(0.5f * size, radius));
  piece.AngleMin = angle - half;
  piece.AngleMax = angle + half;
  piece.Value = NumberOf(cube);
  view.Pieces.push_back(piece);
}

void CubePlanner::AddVolume(BotPerception::View& view, const GameObject& volume, Kind kind, float lookAhead) {
  if (glm::length(volume.GetTransform().Position() - view.RiderPosition) > lookAhead + 20.0f) return;
  std::vector<const Collider*> colliders;
  _colliders.Of(volume.GetWorld(), volume, colliders);
  const float length = view.TrackLength;
  const float from = view.RiderSample.Percent - 8.0f / length, to = view.RiderSample.Percent + (lookAhead + 10.0f) / length;
  if (colliders.empty()) return;
  // A volume whose every corner has its place on the track beyond what is looked at would be
  // left out below: it is left out without being projected.
  const float windowFrom = std::clamp(std::min(from, to), 0.0f, 1.0f), windowTo = std::clamp(std::max(from, to), 0.0f, 1.0f);
  const float beyond = view.RiderSample.Percent + (lookAhead + 0.5f) / length;
  const Vec3 on = view.RiderSample.Position;
  if (beyond < windowTo - 1.0f / length && beyond > windowFrom &&
      PieceBoxes::NearestOutside(colliders, *view.Track, windowFrom, beyond, view.Track->EvaluatePosition(windowTo - 0.5f / length), kSure,
                                 on)) {
    return;
  }
  std::vector<Vec3> points;
  for (const Collider* c : colliders) Corners(*c, points);
  if (points.empty()) return;
  Piece piece;
  piece.Kind = kind;
  piece.AheadNear = std::numeric_limits<float>::max();
  piece.AheadFar = std::numeric_limits<float>::lowest();
  float reference = 0.0f, lo = 0.0f, hi = 0.0f;
  bool first = true;
  _projections.ProjectMany(*view.Track, points, from, to, _samples);
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3& p = points[i];
    const SplineSample& s = _samples[i];
    const float ahead = (s.Percent - view.RiderSample.Percent) * length;
    piece.AheadNear = std::min(piece.AheadNear, ahead);
    piece.AheadFar = std::max(piece.AheadFar, ahead);
    if (glm::length(p - s.Position) < 0.6f) piece.FullCircle = true;
    const float angle = BotPerception::AngleAround(s, p);
    if (first) {
      reference = angle;
      first = false;
    }
    const float rel = Wrap180(angle - reference);
    lo = std::min(lo, rel);
    hi = std::max(hi, rel);
  }
  if (piece.AheadFar < -6.0f || piece.AheadNear > lookAhead) return;
  if (hi - lo > 270.0f) piece.FullCircle = true;
  const float mid = Wrap180(reference + 0.5f * (lo + hi));
  piece.AngleMin = mid - 0.5f * (hi - lo);
  piece.AngleMax = mid + 0.5f * (hi - lo);
  if (kind == Kind::Rider) piece.Value = NumberOf(volume);
  view.Pieces.push_back(piece);
}

BotPerception::View CubePlanner::Look(const World& world, double now) {
  BotPerception::View view;
  const CubeController* player = CubeController::Instance().Get();
  if (!player) return view;
  if (!_level || !_track) LearnLevel(world);
  if (!_track || _track->Length() <= 0.0f) return view;

  const GameObject& cube = player->GetGameObject();
  view.Track = _track.Get();
  view.TrackLength = std::max(_track->Length(), 1e-3f);
  view.RiderPosition = cube.GetTransform().Position();
  view.RiderSample = _track->Project(view.RiderPosition);
  view.RiderAngle = BotPerception::AngleAround(view.RiderSample, view.RiderPosition);
  view.RiderRadial = glm::length(view.RiderPosition - view.RiderSample.Position);
  view.RiderNumber = NumberOf(cube);
  view.Mode = BotNumberMode::Size;
  view.HasRider = true;
  const float size = SizeOf(cube);
  _playerHalfAngle = glm::degrees(std::atan2(0.5f * size, std::max(view.RiderRadial - 0.5f * size, 0.5f)));

  const float distance = view.RiderSample.Percent * view.TrackLength;
  if (_lastTime >= 0.0 && now > _lastTime) {
    const float measured = (distance - _lastDistance) / static_cast<float>(now - _lastTime);
    _speed += (measured - _speed) * 0.2f;
  }
  _lastTime = now;
  _lastDistance = distance;
  view.Speed = _speed;

  const float lookAhead = std::max(MinLookAhead, std::max(_speed, 0.0f) * LookAheadSeconds);
  for (const Handle<GameObject>& c : _cubes) {
    if (c && !c->IsDestroying()) AddCube(view, *c, lookAhead);
  }
  for (const Handle<GameObject>& v : _spikes) {
    if (v) AddVolume(view, *v, Kind::Fail, lookAhead);
  }
  for (const Handle<GameObject>& g : _guards) {
    if (g && !g->IsDestroying()) AddVolume(view, *g, Kind::Rider, lookAhead);
  }
  _projections.Sweep();
  std::sort(view.Pieces.begin(), view.Pieces.end(), [](const Piece& a, const Piece& b) { return a.AheadNear < b.AheadNear; });
  return view;
}

float CubePlanner::Cost(const BotPerception::View& view, float angle) const {
  Weigh(view);
  return WeighedCost(angle);
}

void CubePlanner::Weigh(const BotPerception::View& view) const {
  const float speed = std::max(view.Speed, 5.0f);
  const float lookAhead = std::max(MinLookAhead, speed * LookAheadSeconds);
  _costSpeed = speed;
  _costCurrent = view.RiderAngle;
  _costMine = view.RiderNumber.value_or(0);
  _costMargin = WallMargin + _playerHalfAngle;
  const Piece* target = ChooseTarget(view);
  // The pieces that can count at some angle, in the view's order, each with its weight.
  _weighed.clear();
  for (const Piece& piece : view.Pieces) {
    if (piece.Kind == Kind::Fail) {
      if (piece.FullCircle || piece.AheadFar < -1.0f) continue;
    } else if (piece.Kind != Kind::Rider || piece.FullCircle || !piece.Value) {
      continue;  // the guard spans the track
    } else if (*piece.Value <= _costMine && &piece != target) {
      continue;  // only the chosen cube pulls: chasing two at once catches neither
    }
    const float near = std::max(piece.AheadNear, 0.0f);
    _weighed.push_back({&piece, 1.0f + 2.0f * (1.0f - std::clamp(near / lookAhead, 0.0f, 1.0f))});
  }
}

float CubePlanner::WeighedCost(float angle) const {
  const float current = _costCurrent;
  const int mine = _costMine;
  const float margin = _costMargin;
  // The cube reaches the spikes while it is still turning: the way there counts too.
  const float turnTime = std::abs(angle - current) / TurnRate;
  float cost = 0.0f;
  for (const auto& [p, weight] : _weighed) {
    const Piece& piece = *p;
    if (piece.Kind == Kind::Fail) {
      if (Inside(piece, angle, margin) > 0.0f) cost += kWall * weight;
      // Only the spikes themselves count on the way (the cube's own width and a hair): a cube
      // already within the margin may always turn away.
      if (piece.AheadNear < _costSpeed * turnTime + 2.0f && Sweeps(piece, current, angle, _playerHalfAngle + 2.0f)) {
        cost += kSweep * weight;
      }
      continue;
    }
    if (*piece.Value <= mine) {
      const float in = Inside(piece, angle, _playerHalfAngle + 3.0f);
      if (in <= 0.0f) continue;
      const float bonus = 1.0f + std::min(static_cast<float>(*piece.Value) / static_cast<float>(std::max(mine, 1)), 1.0f);
      cost -= kPrey * weight * bonus * (0.5f + 0.5f * in);
    } else {
      const float in = Inside(piece, angle, _playerHalfAngle);
      if (in > 0.0f && piece.AheadNear < 10.0f) cost += kBigger * weight * in;
    }
  }
  // Calm riding: stay with the last choice unless something is gained, and lean to the floor.
  cost += 0.08f * std::abs(angle - _lastWanted) + 0.02f * std::abs(angle);
  return cost;
}

const BotPerception::Piece* CubePlanner::ChooseTarget(const BotPerception::View& view) const {
  // The nearest cube to absorb that is alongside or ahead: the player closes on those. Only
  // when there is none, the nearest one behind, which the rubber band brings back to him.
  const int mine = view.RiderNumber.value_or(0);
  const Piece* behind = nullptr;
  for (const Piece& piece : view.Pieces) {
    if (piece.Kind != Kind::Rider || piece.FullCircle || !piece.Value || *piece.Value > mine) continue;
    if (piece.AheadFar >= -0.5f) return &piece;
    if (!behind || piece.AheadFar > behind->AheadFar) behind = &piece;
  }
  return behind;
}

BotPlanner::Plan CubePlanner::Decide(const BotPerception::View& view) {
  BotPlanner::Plan plan;
  float best = 0.0f, bestCost = 0.0f;
  bool first = true;
  Weigh(view);
  for (float a = -MaxAngle; a <= MaxAngle + 1e-3f; a += AngleStep) {
    const float c = WeighedCost(a);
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
