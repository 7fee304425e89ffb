#include "bot/SkaterPlanner.h"

#include "bot/KeptWindowCheck.h"
#include "bot/BotFinger.h"
#include "bot/BotPerception.h"
#include "bot/PieceBoxes.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/GateComponent.h"
#include "game/core/Tag.h"
#include "game/spline_skater/HopPreview.h"
#include "game/spline_skater/PlayerController2.h"
#include "physics/Collider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace tb {

namespace {

// Fail volumes farther than this from the track's centre line are the drop below it.
constexpr float kTrackReach = 9.0f;
// A fail volume spanning this much of the track leaves no way round it: it must be hopped.
constexpr float kWallDegrees = 150.0f;
constexpr float kWallShare = 0.85f;
// The lip: how close below the limit (degrees) or inside the edge (share of the half width)
// the skater waits for the landing.
constexpr float kLipDegrees = 4.0f;
constexpr float kLipShare = 0.9f;
// Distance (units) that covers a projection's rounding when a piece is shown to be left out.
constexpr float kSure = 0.05f;
// The finger works in these units: one screen width of drag is this many.
constexpr float kFingerScale = 100.0f;

// Points over `colliders` (a piece's enabled ones), in world space: a box's corners, edge
// middles, face middles and centre (in its own axes, so that a turned gate keeps its shape).
void Outline(const std::vector<const Collider*>& colliders, std::vector<Vec3>& points) {
  points.clear();
  for (const Collider* c : colliders) {
    const ColliderGeometry g = c->Geometry();
    if (g.Type == ColliderGeometry::Kind::Box) {
      const Transform& t = c->GetGameObject().GetTransform();
      const Vec3 half = g.Size * 0.5f;
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          for (int k = -1; k <= 1; ++k) {
            points.push_back(t.TransformPoint(g.Center + half * Vec3(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k))));
          }
        }
      }
      continue;
    }
    const Bounds b = c->GetBounds();
    points.push_back(b.Center);
    for (int i = 0; i < 8; ++i) {
      points.push_back(b.Center + b.Extents * Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
    }
  }
}

}  // namespace

// === Pieces' places on the track ============================================================

namespace {

std::array<uint32_t, 3> BitsOf(const Vec3& p) {
  std::array<uint32_t, 3> key{};
  std::memcpy(key.data(), &p, sizeof key);
  return key;
}

enum class Need : uint8_t { Kept, Check, Fresh, Repeat };

}  // namespace

void SkaterPlanner::Reoutline(Outlined& piece, const std::vector<Vec3>& points) {
  if (piece.Points.size() == points.size() &&
      (points.empty() || std::memcmp(piece.Points.data(), points.data(), points.size() * sizeof(Vec3)) == 0)) {
    return;
  }
  // A point that stays (by its bits) keeps its place, wherever it now comes in the outline.
  std::unordered_map<std::array<uint32_t, 3>, Place, KeyHash> kept;
  for (size_t i = 0; i < piece.Points.size(); ++i) {
    if (piece.Places[i].Same >= 0) continue;
    const auto key = BitsOf(piece.Points[i]);
    if (piece.Places[i].Known) kept.emplace(key, piece.Places[i]);
    const auto owner = _owners.find(key);
    if (owner != _owners.end() && --owner->second <= 0) _owners.erase(owner);
  }
  piece.Points = points;
  piece.Places.assign(points.size(), Place{});
  std::unordered_map<std::array<uint32_t, 3>, int, KeyHash> first;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto key = BitsOf(points[i]);
    const auto [at, added] = first.try_emplace(key, static_cast<int>(i));
    if (!added) {
      piece.Places[i].Same = at->second;
      continue;
    }
    if (const auto found = kept.find(key); found != kept.end()) piece.Places[i] = found->second;
    ++_owners[key];
  }
  ++_ownersVersion;
}

void SkaterPlanner::ProjectPiece(const SplineComponent& track, Outlined& piece, float from, float to, std::vector<SplineSample>& out) {
  const std::vector<Vec3>& points = piece.Points;
  const size_t n = points.size();
  out.resize(n);
  from = std::isfinite(from) ? std::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? std::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  piece.Used = true;

  // What each point needs: kept while inside the window and nothing new comes nearer.
  _needs.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Place& e = piece.Places[i];
    Need need;
    if (e.Same >= 0) {
      need = Need::Repeat;
    } else if (!e.Known || !(e.Sample.Percent > from && e.Sample.Percent < to)) {
      need = Need::Fresh;
    } else {
      need = from < e.From || to > e.To ? Need::Check : Need::Kept;
    }
    _needs[i] = static_cast<uint8_t>(need);
  }
  const auto needs = [&](size_t i) { return static_cast<Need>(_needs[i]); };

  // The kept places over an older window, checked against the stretches the window gained.
  CheckKeptWindows(
      track, points, from, to, [&](size_t i) { return needs(i) == Need::Check ? &piece.Places[i] : nullptr; },
      [&](size_t i, bool holds) { _needs[i] = static_cast<uint8_t>(holds ? Need::Kept : Need::Fresh); });

  // The rest afresh, as Project answers them.
  for (size_t i = 0; i < n; ++i) {
    if (needs(i) != Need::Fresh) continue;
    if (!_hasRange || _range.Local.From != from || _range.Local.To != to) {
      _range = track.MakeRange(from, to);
      _hasRange = true;
    }
    Place& e = piece.Places[i];
    if (!track.ProjectOntoStart(_range, points[i], e.Sample)) e.Sample = track.Project(points[i], from, to);
    e.Distance = glm::length(points[i] - e.Sample.Position);
    e.From = from;
    e.To = to;
    e.Known = true;
    e.HasRadial = e.HasAcross = false;
  }
  for (size_t i = 0; i < n; ++i) {
    const Place& e = piece.Places[i];
    out[i] = (e.Same >= 0 ? piece.Places[static_cast<size_t>(e.Same)] : e).Sample;
  }
}

void SkaterPlanner::SweepPieces() {
  for (auto it = _outlined.begin(); it != _outlined.end();) {
    if (it->second.Used) {
      it->second.Used = false;
      ++it;
      continue;
    }
    Reoutline(it->second, {});
    it = _outlined.erase(it);
  }
}

void SkaterPlanner::Read(const World& world, const PlayerController2& skater, const SplineSample& at, bool flat) {
  _pieces.clear();
  _readTransforms.clear();
  const SplineComponent& track = *skater.TubeSpline;
  // Another track, or this one changed or moved: no place found before holds.
  if (&track != _outlinedTrack || track.ChangeVersion() != _outlinedTrackVersion ||
      track.GetTransform().ChangeVersion() != _outlinedPoseVersion) {
    _outlined.clear();
    _owners.clear();
    ++_ownersVersion;
    _hasRange = false;
    _outlinedTrack = &track;
    _outlinedTrackVersion = track.ChangeVersion();
    _outlinedPoseVersion = track.GetTransform().ChangeVersion();
  }
  const float length = std::max(track.Length(), 1e-3f);
  const Vec3 rider = skater.GetTransform().Position();
  const float from = at.Percent - 6.0f / length, to = at.Percent + (WallAhead + 10.0f) / length;
  const float halfWidth = skater.LeftRightSplineWidth * PlayerController2::EdgeShare;

  const float windowFrom = std::max(from, 0.0f), windowTo = std::min(to, 1.0f);
  // Pieces whose every outline point would be left out are left out before they are
  // outlined and projected (most of a reading's projections were theirs): on an open track
  // those that stay beyond his head's reach from the centre line, and those whose every point
  // lies on the window's stretch beyond the farthest a wall is looked for.
  const float reachOut = skater.PlayerOffset + 1.2f + kSure;
  const float past = at.Percent + (WallAhead + 0.5f) / length;
  const bool pastInside = past < windowTo - 1.0f / length;
  const Vec3 witness = pastInside ? track.EvaluatePosition(windowTo - 0.5f / length) : Vec3(0.0f);
  // His own place on the track: a box that comes near it cannot be shown to stay away, so the
  // track is not asked about it.
  _onTrack.clear();
  _onTrack.push_back(at.Position);
  const auto add = [&](const GameObject& object, bool gate) {
    _readTransforms.push_back(&object.GetTransform());
    if (glm::length(object.GetTransform().Position() - rider) > WallAhead + 25.0f) return;
    // A fail volume whose every collider stays out of reach of the track over the window is
    // the drop far below, as its outline would show: it is left out without being outlined.
    std::vector<const Collider*>& colliders = _pieceColliders;
    colliders.clear();
    _colliders.Of(world, object, colliders);
    for (const Collider* c : colliders) _readTransforms.push_back(&c->GetGameObject().GetTransform());
    // A piece read last frame near the track, or within the look ahead, is not shown to be
    // out now: it was not then, and it hardly moved against the window. (The tests only spare
    // work: a piece not left out here is read to the end and left out there if it must be.)
    const auto last = _outlined.find(&object);
    const bool wasNear = last != _outlined.end() && last->second.NearTrack;
    const bool wasWithin = last != _outlined.end() && last->second.Within;
    // (On an open track the first test leaves out all the second would, and more.)
    if (!wasNear && (!flat ? PieceBoxes::FarFromTrack(colliders, track, windowFrom, windowTo, reachOut, _onTrack)
                           : !gate && PieceBoxes::FarFromTrack(colliders, track, windowFrom, windowTo, kTrackReach, _onTrack))) {
      return;
    }
    if (!wasWithin && pastInside && PieceBoxes::NearestOutside(colliders, track, windowFrom, past, witness, kSure, at.Position)) return;
    Outline(colliders, _points);
    const std::vector<Vec3>& points = _points;
    if (points.empty()) return;
    Piece p;
    p.Gate = gate;
    p.Near = p.Min = std::numeric_limits<float>::max();
    p.Far = p.Max = std::numeric_limits<float>::lowest();
    float nearest = std::numeric_limits<float>::max();
    bool any = false;
    // The piece keeps its points' places; one whose point another piece holds too (or with a
    // point out of all bounds) goes through the shared projections, as every piece once did.
    Outlined& outlined = _outlined[&object];
    Reoutline(outlined, points);
    if (outlined.SharedAt != _ownersVersion) {
      outlined.SharedAt = _ownersVersion;
      outlined.Shared = std::any_of(points.begin(), points.end(), [&](const Vec3& q) {
        const auto owner = _owners.find(BitsOf(q));
        return !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || (owner != _owners.end() && owner->second > 1);
      });
    }
    Place* places = nullptr;
    if (outlined.Shared) {
      outlined.Used = true;
      for (Place& place : outlined.Places) place.Known = false;
      _projections.ProjectMany(track, points, windowFrom, windowTo, _samples);
    } else {
      ProjectPiece(track, outlined, windowFrom, windowTo, _samples);
      places = outlined.Places.data();
    }
    for (size_t i = 0; i < points.size(); ++i) {
      const Vec3& q = points[i];
      const SplineSample& s = _samples[i];
      // What a kept place gave before it gives again: the same point, the same place.
      Place* place = places ? &places[places[i].Same >= 0 ? static_cast<size_t>(places[i].Same) : i] : nullptr;
      if (place && !place->HasRadial) {
        place->Radial = glm::length(q - s.Position);
        place->HasRadial = true;
      }
      const float radial = place ? place->Radial : glm::length(q - s.Position);
      nearest = std::min(nearest, radial);
      // On an open track only what reaches the skater's body counts: from his feet on the
      // wall to his head, toward the centre line.
      if (!flat && (radial < skater.PlayerOffset - 2.6f || radial > skater.PlayerOffset + 1.2f)) continue;
      any = true;
      const float ahead = (s.Percent - at.Percent) * length;
      p.Near = std::min(p.Near, ahead);
      p.Far = std::max(p.Far, ahead);
      const auto acrossOf = [&] { return flat ? glm::dot(q - s.Position, s.Right) : BotPerception::AngleAround(s, q); };
      if (place && (!place->HasAcross || place->AcrossFlat != flat)) {
        place->Across = acrossOf();
        place->HasAcross = true;
        place->AcrossFlat = flat;
      }
      const float across = place ? place->Across : acrossOf();
      p.Min = std::min(p.Min, across);
      p.Max = std::max(p.Max, across);
    }
    outlined.NearTrack = nearest <= (flat ? kTrackReach : reachOut);
    outlined.Within = any && p.Near <= WallAhead;
    if (!any || p.Far < -6.0f || p.Near > WallAhead) return;
    if (!gate && nearest > kTrackReach) return;  // the drop far below
    p.Wall = !gate && (flat ? p.Max - p.Min >= 2.0f * halfWidth * kWallShare : p.Max - p.Min >= kWallDegrees);
    if (gate) {
      const auto value = BotPerception::ReadNumber(BotPerception::LabelOf(object));
      const GateComponent* g = object.GetComponent<GateComponent>();
      p.Value = value ? *value : (g ? g->Addition : 0);
    }
    _pieces.push_back(p);
  };
  for (GateComponent* gate : world.FindObjectsOfType<GateComponent>()) add(gate->GetGameObject(), true);
  for (GameObject* fail : world.FindObjectsWithTag(R::Tag::Fail)) add(*fail, false);
  _projections.Sweep();
  SweepPieces();
}

float SkaterPlanner::Choose(float current, bool flat, float lo, float hi, float behind) const {
  const float margin = flat ? ShiftMargin : AngleMargin;
  const float step = flat ? 0.1f : 2.0f;
  // The pieces that count, each with its weight, picked once for every candidate: nearer
  // pieces weigh more, they leave less time to turn.
  _counted.clear();
  for (const Piece& p : _pieces) {
    if (p.Wall || p.Far < -behind || p.Near > LookAhead) continue;
    _counted.push_back({&p, 1.0f / (1.0f + std::max(p.Near, 0.0f) / 12.0f)});
  }
  float best = current, bestCost = std::numeric_limits<float>::max();
  for (float a = lo; a <= hi + 1e-4f; a += step) {
    float cost = std::abs(a - current) * (flat ? 3.0f : 0.15f) + std::abs(a) * (flat ? 0.5f : 0.05f);
    const float sweepLo = std::min(a, current), sweepHi = std::max(a, current);
    for (const auto& [piece, weight] : _counted) {
      const Piece& p = *piece;
      if (!p.Gate || p.Value <= 0) {
        const float penalty = (p.Gate ? 300.0f : 2000.0f) * weight;
        if (a >= p.Min - margin && a <= p.Max + margin) {
          cost += penalty;
        } else if (p.Near < 4.0f && sweepHi >= p.Min - margin && sweepLo <= p.Max + margin) {
          cost += penalty;  // right beside him: getting there would cross it
        }
      } else if (a >= p.Min + margin * 0.3f && a <= p.Max - margin * 0.3f) {
        cost -= 60.0f * static_cast<float>(p.Value) * weight;
      }
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = a;
    }
  }
  return best;
}

const SkaterPlanner::Piece* SkaterPlanner::NearestWall() const {
  const Piece* wall = nullptr;
  for (const Piece& p : _pieces) {
    if (p.Wall && p.Far > -0.5f && (!wall || p.Near < wall->Near)) wall = &p;
  }
  return wall;
}

SkaterPlanner::Reading SkaterPlanner::Fingerprint(const World& world, const PlayerController2& skater, const Reading* against) const {
  Reading r;
  r.Frame = world.GetClock().FrameCount;
  r.Skater = &skater;
  r.Track = skater.TubeSpline.Get();
  // Any object made or destroyed, or moved in the hierarchy, moves the structure; any pose the
  // reading looked at (the rider's, the track's, every piece's and its colliders') moves its
  // own version, and versions only grow, so their sum moves with any of them.
  r.Structure = world.StructureVersion();
  r.FailTags = world.TagChanges(R::Tag::Fail);
  r.OnTrack = !skater.OnRails() && !skater.InAir();
  // The poses are read only while the structure stands: an object destroyed since the reading
  // has taken its transform with it.
  if (against && r.Structure != against->Structure) return r;
  uint64_t poses = skater.GetTransform().ChangeVersion();
  if (r.Track) poses += r.Track->ChangeVersion() + r.Track->GetTransform().ChangeVersion();
  for (const Transform* t : _readTransforms) poses += t->ChangeVersion();
  r.Poses = poses;
  return r;
}

bool SkaterPlanner::WillReadPreview(World& world) {
  _reading = {};
  const int64_t frame = world.GetClock().FrameCount;
  // Read early only while the autopilot drives the skater frame after frame: a frame it will
  // not drive (before the start, after the end) must not see a reading it would not take.
  const GameManager* manager = GameManager::Instance().Get();
  if (_droveFrame != frame - 1 || !manager || manager->GetState() != GameStateEnum::Playing) return true;
  PlayerController2* skater = world.FindObjectOfType<PlayerController2>();
  if (!skater || !skater->TubeSpline) return true;
  if (skater->OnRails() || skater->InAir()) return false;  // Drive reads no pieces then
  _readAt = skater->TubeSpline->Project(skater->GetTransform().Position());
  Read(world, *skater, _readAt, skater->LeftRightMovement);
  _reading = Fingerprint(world, *skater);
  return NearestWall() != nullptr;
}

void SkaterPlanner::AskPreview(World& world) {
  const uint64_t types = world.TypeChanges<HopPreview>();
  if (types == _previewTypes) return;
  _previewTypes = types;
  HopPreview* preview = world.FindObjectOfType<HopPreview>();
  if (!preview || preview == _asked.Get()) return;
  _asked = Handle<HopPreview>(preview);
  const std::weak_ptr<int> alive = _alive;
  World* w = &world;
  preview->SetReader([this, w, alive] { return alive.expired() || WillReadPreview(*w); });
}

bool SkaterPlanner::Drive(World& world, BotFinger& finger) {
  PlayerController2* skater = world.FindObjectOfType<PlayerController2>();
  InputState& input = world.GetInput();
  if (!skater) return false;
  _droveFrame = world.GetClock().FrameCount;
  AskPreview(world);
  _plan = {};
  if (!skater->TubeSpline) {
    finger.Lift(input);
    return true;
  }
  const bool flat = skater->LeftRightMovement;
  const SplineComponent& track = *skater->TubeSpline;
  const Vec3 rider = skater->GetTransform().Position();
  // The reading the preview's question took this frame holds while nothing it read changed.
  const Reading now = _reading.Frame == _droveFrame ? Fingerprint(world, *skater, &_reading) : Reading{};
  const bool kept = _reading.Frame == _droveFrame && now.Skater == _reading.Skater && now.Track == _reading.Track &&
                    now.Structure == _reading.Structure && now.FailTags == _reading.FailTags && now.Poses == _reading.Poses &&
                    now.OnTrack && _reading.OnTrack;
  _reading = {};
  const SplineSample at = kept ? _readAt : track.Project(rider);
  _plan.OnRails = skater->OnRails();
  _plan.InAir = skater->InAir() && !_plan.OnRails;
  if (_plan.InAir) {
    // A held finger would steer the glide off its landing.
    finger.Lift(input);
    return true;
  }

  const float lateral = glm::dot(rider - at.Position, at.Right);
  if (_plan.OnRails) {
    // Between the bars: the drag shifts him RailSideSpeed per screen width per 60th of a second.
    const float perWidth = std::max(skater->RailSideSpeed * PlayerController2::RailDragFrameTime, 1e-3f);
    _plan.Measured = lateral;
    _plan.Wanted = 0.0f;
    const float scale = kFingerScale / perWidth;
    finger.Steer(input, world.GetScreen(), lateral * scale, 0.0f, 0.8f / kFingerScale, 0.04f * scale);
    return true;
  }

  if (kept) {
    ++_readingsKept;
  } else {
    Read(world, *skater, at, flat);
  }
  // The angle he is being turned to (his body follows a frame later), or his shift.
  const Transform* rotator = skater->Rotator();
  const float measured = flat ? skater->SplineLeftRight()
                              : rotator ? GameUtils::FoldAngle(rotator->LocalEulerAngles().z) : BotPerception::AngleAround(at, rider);
  _plan.Measured = measured;
  const float halfWidth = skater->LeftRightSplineWidth * PlayerController2::EdgeShare;
  const float lo = flat ? -halfWidth * 0.8f : skater->RotationLimits.x + 6.0f;
  const float hi = flat ? halfWidth * 0.8f : skater->RotationLimits.y - 6.0f;

  const Piece* wall = NearestWall();
  // The board reaches ahead of and behind his feet: a long one is over a piece for longer.
  const float boardReach = skater->SkateBoard ? 0.9f * std::abs(skater->SkateBoard->LocalScale().z) : 0.9f;
  float wanted = Choose(measured, flat, lo, hi, boardReach + 0.5f);
  if (wall) {
    _plan.ToLip = true;
    // The side with a landing beyond the wall, else the side he leans to.
    HopPreview* preview = world.FindObjectOfType<HopPreview>();
    // A reading taken only now (something moved since the preview asked) may find a wall the
    // preview did not expect: both sides are cast now then.
    if (preview && !preview->WorkedOutBoth()) {
      ++_lateCasts;
      preview->WorkOutBoth();
    }
    const auto landsPast = [&](bool right) {
      Vec3 spot;
      if (!preview || !preview->LandsOn(right, &spot)) return false;
      const float ahead = (track.Project(spot).Percent - at.Percent) * std::max(track.Length(), 1e-3f);
      return ahead > wall->Far + 4.0f + boardReach;  // a clear margin: the line shows a while first
    };
    const bool rightLands = landsPast(true), leftLands = landsPast(false);
    // Up one wall already: hop from there (a hop always leaves to the side of the limit).
    const float committed = flat ? halfWidth * 0.5f : 30.0f;
    const bool right = std::abs(measured) > committed ? measured > 0.0f : rightLands || (!leftLands && measured >= 0.0f);
    const float side = right ? 1.0f : -1.0f;
    const float lip = flat ? halfWidth * kLipShare : (right ? skater->RotationLimits.y : -skater->RotationLimits.x) - kLipDegrees;
    const bool atLip = std::abs(measured) >= lip - (flat ? 0.15f : 3.0f) && measured * side > 0.0f;
    if (atLip && (right ? rightLands : leftLands)) {
      _plan.Hop = true;
      wanted = side * (flat ? halfWidth + 0.6f : lip + kLipDegrees + 12.0f);
    } else {
      wanted = side * lip;
    }
  }
  _plan.Wanted = wanted;

  // One screen width of drag turns him SideSpeed degrees (or shifts him SideSpeed units).
  const float scale = kFingerScale / std::max(skater->SideSpeed, 1e-3f);
  finger.Steer(input, world.GetScreen(), measured * scale, wanted * scale, 0.8f / kFingerScale, (flat ? 0.05f : 1.0f) * scale);
  return true;
}

}  // namespace tb
