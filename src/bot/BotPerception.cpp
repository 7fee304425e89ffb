#include "bot/BotPerception.h"

#include "bot/BotAngles.h"
#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelList.h"
#include "game/skate/AISkateController.h"
#include "game/skate/GateComponent.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/Collider.h"
#include "render/TextLabel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

namespace tb {

namespace {

// A track is "switched to" only when it is clearly nearer than the one being ridden, so two
// tracks that run side by side at a fork do not flicker.
constexpr float kTrackSwitchMargin = 1.5f;
// Points this close to the centre line block every angle of the tube.
constexpr float kCentreLineReach = 0.6f;

// Points that outline a collider's shape in world space: enough to tell the arc and the
// stretch of track it covers.
void OutlinePoints(const Collider& collider, std::vector<Vec3>& out) {
  const ColliderGeometry g = collider.Geometry();
  const Transform& t = collider.GetGameObject().GetTransform();
  switch (g.Type) {
    case ColliderGeometry::Kind::Box: {
      const Vec3 half = g.Size * 0.5f;
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          for (int k = -1; k <= 1; ++k) {
            out.push_back(t.TransformPoint(g.Center + half * Vec3(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k))));
          }
        }
      }
      break;
    }
    case ColliderGeometry::Kind::Sphere:
    case ColliderGeometry::Kind::Capsule: {
      Vec3 axis(0.0f);
      if (g.Type == ColliderGeometry::Kind::Capsule) {
        axis[std::clamp(g.Direction, 0, 2)] = std::max(0.0f, g.Height * 0.5f - g.Radius);
      }
      for (const float end : {-1.0f, 0.0f, 1.0f}) {
        const Vec3 c = g.Center + axis * end;
        out.push_back(t.TransformPoint(c));
        for (int a = 0; a < 3; ++a) {
          Vec3 d(0.0f);
          d[a] = g.Radius;
          out.push_back(t.TransformPoint(c + d));
          out.push_back(t.TransformPoint(c - d));
        }
      }
      break;
    }
    case ColliderGeometry::Kind::Mesh: {
      const Bounds b = collider.GetBounds();
      for (int i = 0; i < 8; ++i) {
        const Vec3 sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        out.push_back(b.Center + b.Extents * sign);
      }
      out.push_back(b.Center);
      break;
    }
  }
}

using OutlineBox = BotPerception::OutlineBox;

OutlineBox BoxAround(const Collider& collider) {
  const ColliderGeometry g = collider.Geometry();
  const Transform& t = collider.GetGameObject().GetTransform();
  OutlineBox box;
  Vec3 half(0.0f);
  switch (g.Type) {
    case ColliderGeometry::Kind::Box:
      half = g.Size * 0.5f;
      break;
    case ColliderGeometry::Kind::Sphere:
    case ColliderGeometry::Kind::Capsule: {
      half = Vec3(g.Radius);
      if (g.Type == ColliderGeometry::Kind::Capsule) half[std::clamp(g.Direction, 0, 2)] += std::max(0.0f, g.Height * 0.5f - g.Radius);
      break;
    }
    case ColliderGeometry::Kind::Mesh: {
      const Bounds b = collider.GetBounds();
      box.Centre = b.Center;
      box.Half = {Vec3(b.Extents.x, 0.0f, 0.0f), Vec3(0.0f, b.Extents.y, 0.0f), Vec3(0.0f, 0.0f, b.Extents.z)};
      return box;
    }
  }
  // The outline's points are the local box's, turned and scaled with the collider's object.
  box.Centre = t.TransformPoint(g.Center);
  for (int i = 0; i < 3; ++i) {
    Vec3 side(0.0f);
    side[i] = std::abs(half[i]);
    box.Half[static_cast<size_t>(i)] = t.TransformVector(side);
  }
  return box;
}

// Whether every point in `boxes` finds its nearest place on the track over the window
// [from, to] among [from, cut) (or, with `ahead`, among (cut, to]): the rest of the window
// stays farther from each box than the window's own end does from any of its points.
bool NearestOnlyPast(const SplineComponent& track, const std::vector<OutlineBox>& boxes, float from, float to, float cut, bool ahead) {
  if (boxes.empty() || !(from < cut && cut < to)) return false;
  const Vec3 end = track.EvaluatePosition(ahead ? to : from);
  for (const OutlineBox& b : boxes) {
    const float reach = glm::length(b.Centre - end) + glm::length(b.Half[0]) + glm::length(b.Half[1]) + glm::length(b.Half[2]);
    if (!(ahead ? track.StaysFartherThan(b.Centre, b.Half, from, cut, reach) : track.StaysFartherThan(b.Centre, b.Half, cut, to, reach))) return false;
  }
  return true;
}

// A percent in [from, to] whose place on the track lies near `point`, found from `guess` by
// two steps along the track's direction: any place of the stretch bounds the distance to the
// nearest one, and a near place bounds it tightly.
float PlaceNear(const SplineComponent& track, Vec3 point, float from, float to, float guess, float length) {
  float t = std::clamp(guess, from, to);
  for (int step = 0; step < 2; ++step) {
    const SplineSample s = track.Evaluate(t);
    t = std::clamp(t + glm::dot(point - s.Position, s.Forward) / length, from, to);
  }
  return t;
}

}  // namespace

float BotPerception::AngleAround(const SplineSample& sample, Vec3 point) {
  // A rider at angle a hangs along -(up turned by a about forward) = sin(a)·right − cos(a)·up.
  const Vec3 d = point - sample.Position;
  const float x = glm::dot(d, sample.Right), y = -glm::dot(d, sample.Up);
  if (std::abs(x) < 1e-6f && std::abs(y) < 1e-6f) return 0.0f;
  const float a = glm::degrees(std::atan2(x, y));
  return a <= -180.0f ? 180.0f : a;
}

std::optional<int> BotPerception::ReadNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-' || text[i] == 'x' || text[i] == 'X')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    digits = true;
    value = std::min<long long>(value * 10 + (text[i] - '0'), std::numeric_limits<int>::max());
  }
  if (!digits) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

std::string BotPerception::LabelOf(const GameObject& object) {
  if (const TextLabel* own = object.GetComponentInChildren<TextLabel>()) return own->GetText();
  const Transform* parent = object.GetTransform().Parent();
  if (!parent) return {};
  const Vec3 at = object.GetTransform().Position();
  const TextLabel* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (const TextLabel* label : parent->GetGameObject().GetComponentsInChildren<TextLabel>()) {
    const float d = glm::length(label->GetGameObject().GetTransform().Position() - at);
    if (d < best) {
      best = d;
      nearest = label;
    }
  }
  return nearest ? nearest->GetText() : std::string();
}

BotNumberMode BotPerception::ModeOfLevel(const GameObject& levelRoot) {
  const std::string mode = LevelModeOf(levelRoot);
  if (mode.find("2048") != std::string::npos) return BotNumberMode::Power;
  if (mode.find("size") != std::string::npos) return BotNumberMode::Size;
  return BotNumberMode::Board;
}

void BotPerception::Reset() {
  _projections.Clear();
  _track = nullptr;
  _level = nullptr;
  _mode = BotNumberMode::Board;
  _lastTime = -1.0;
  _speed = 0.0f;
}

const SplineComponent* BotPerception::ChooseTrack(Vec3 rider, SplineSample& at) {
  SplineComponent* current = _track.Get();
  float currentDistance = std::numeric_limits<float>::max();
  SplineSample currentAt;
  if (current) {
    currentAt = current->Project(rider);
    currentDistance = glm::length(currentAt.Position - rider);
  }
  SplineComponent* best = current;
  float bestDistance = currentDistance - kTrackSwitchMargin;
  at = currentAt;
  for (SplineComponent* spline : _scene.Tracks()) {
    if (spline == current || spline->Length() <= 0.0f) continue;
    // A track shown to stay farther away than that cannot be chosen: it is not projected.
    if (bestDistance < std::numeric_limits<float>::max() && spline->StaysFartherThan(rider, 0.0f, 1.0f, bestDistance)) continue;
    const SplineSample s = spline->Project(rider);
    const float d = glm::length(s.Position - rider);
    if (d < bestDistance) {
      best = spline;
      bestDistance = d;
      at = s;
    }
  }
  if (best != current) {
    _track = Handle<SplineComponent>(best);
    _lastTime = -1.0;  // a new track: the speed is measured afresh
  }
  return best;
}

bool BotPerception::OutlineOnlyPast(const View& view, const std::vector<const Collider*>& colliders, float from, float to, float cut, bool ahead) {
  const SplineComponent& track = *view.Track;
  const float length = view.TrackLength;
  if (!(from < cut && cut < to)) return false;
  // The stretch that must stay out of reach.
  const SplineComponent::Range rest = ahead ? track.MakeRange(from, cut) : track.MakeRange(cut, to);
  std::vector<Vec3>& outline = _outline;
  for (const Collider* c : colliders) {
    outline.clear();
    OutlinePoints(*c, outline);
    // The place of the kept stretch nearest the collider's box centre, and from there, along
    // the track, a place near each point.
    const Vec3 centre = BoxAround(*c).Centre;
    const float guess = view.RiderSample.Percent + glm::dot(centre - view.RiderSample.Position, view.RiderSample.Forward) / length;
    const float lo = ahead ? cut : from, hi = ahead ? to : cut;
    const float at = PlaceNear(track, centre, lo, hi, guess, length);
    const SplineSample near = track.Evaluate(at);
    const auto clear = [&](Vec3 p, Vec3 place) { return track.StaysFartherThan(rest, p, glm::length(p - place)); };
    for (const Vec3& p : outline) {
      if (clear(p, near.Position)) continue;
      if (!clear(p, track.EvaluatePosition(std::clamp(at + glm::dot(p - near.Position, near.Forward) / length, lo, hi)))) return false;
    }
  }
  return true;
}

void BotPerception::AddPiece(View& view, const GameObject& object, PieceKind kind, float lookAhead) {
  const Vec3 at = object.GetTransform().Position();
  // Straight-line distance never exceeds the distance along the track, so this skips only
  // pieces that cannot be within reach.
  if (glm::length(at - view.RiderPosition) > lookAhead + 15.0f) return;

  const float length = view.TrackLength;
  const float from = view.RiderSample.Percent - 8.0f / length, to = view.RiderSample.Percent + (lookAhead + 10.0f) / length;
  std::vector<const Collider*>& colliders = _pieceColliders;
  colliders.clear();
  _colliders.Of(*_world, object, colliders);
  // A piece the rider has passed well, or one still beyond the look-ahead, is left out below;
  // where its boxes show that at once, its outline is not projected at all.
  if (!colliders.empty()) {
    std::vector<OutlineBox>& boxes = _boxes;
    boxes.clear();
    for (const Collider* c : colliders) boxes.push_back(BoxAround(*c));
    const float windowFrom = std::clamp(from, 0.0f, 1.0f), windowTo = std::clamp(to, 0.0f, 1.0f);
    const float passed = view.RiderSample.Percent - 6.5f / length, beyond = view.RiderSample.Percent + (lookAhead + 0.5f) / length;
    if (NearestOnlyPast(*view.Track, boxes, windowFrom, windowTo, passed, false) ||
        NearestOnlyPast(*view.Track, boxes, windowFrom, windowTo, beyond, true)) {
      return;
    }
  }
  std::vector<Vec3>& points = _points;
  points.clear();
  for (const Collider* c : colliders) OutlinePoints(*c, points);
  // A rival moves every step, so his outline is projected afresh each frame. Where each of its
  // points is shown nearer to a place beyond his reach than the track before it ever comes,
  // he lies beyond it, as his projected outline would show; where each is nearer to a place
  // behind the rider than the track after it comes, he has been passed. Either way the
  // planner weighs him not at all, and he is left out.
  // (A rival plainly amid the stretch is not tried: he is read.)
  const float aheadGuess = glm::dot(at - view.RiderSample.Position, view.RiderSample.Forward);
  if (kind == PieceKind::Rider && !colliders.empty() && !(aheadGuess > 3.0f && aheadGuess < RivalShare * lookAhead - 3.0f)) {
    const float windowFrom = std::clamp(from, 0.0f, 1.0f), windowTo = std::clamp(to, 0.0f, 1.0f);
    const float reach = view.RiderSample.Percent + (RivalShare * lookAhead + 0.5f) / length;
    const float passed = view.RiderSample.Percent - 0.5f / length;
    if (OutlineOnlyPast(view, colliders, windowFrom, windowTo, reach, true) || OutlineOnlyPast(view, colliders, windowFrom, windowTo, passed, false)) return;
  }
  if (points.empty()) points.push_back(at);

  Piece piece;
  piece.Kind = kind;
  piece.AheadNear = piece.LateralMin = std::numeric_limits<float>::max();
  piece.AheadFar = piece.LateralMax = std::numeric_limits<float>::lowest();
  float reference = 0.0f, lo = 0.0f, hi = 0.0f;
  bool first = true;
  _projections.ProjectMany(*view.Track, points, from, to, _samples);
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3& p = points[i];
    const SplineSample& s = _samples[i];
    const float ahead = (s.Percent - view.RiderSample.Percent) * length;
    piece.AheadNear = std::min(piece.AheadNear, ahead);
    piece.AheadFar = std::max(piece.AheadFar, ahead);
    const float lateral = glm::dot(p - s.Position, s.Right);
    piece.LateralMin = std::min(piece.LateralMin, lateral);
    piece.LateralMax = std::max(piece.LateralMax, lateral);
    if (glm::length(p - s.Position) < kCentreLineReach) piece.FullCircle = true;
    const float angle = AngleAround(s, p);
    if (first) {
      reference = angle;
      first = false;
    }
    const float rel = Wrap180(angle - reference);
    lo = std::min(lo, rel);
    hi = std::max(hi, rel);
  }
  // Pieces behind project onto the window's start, 8 units back.
  if (piece.AheadFar < -6.0f || piece.AheadNear > lookAhead) return;
  if (hi - lo > 270.0f) piece.FullCircle = true;
  const float mid = Wrap180(reference + 0.5f * (lo + hi));
  piece.AngleMin = mid - 0.5f * (hi - lo);
  piece.AngleMax = mid + 0.5f * (hi - lo);
  if (kind == PieceKind::Gate || kind == PieceKind::Rider) piece.Value = ReadNumber(LabelOf(object));
  if (kind == PieceKind::Rail) {
    std::string name = object.Name();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    piece.LeftRail = name.find("_l") != std::string::npos;
  }
  view.Pieces.push_back(piece);
}

BotPerception::View BotPerception::Look(const World& world, double now) {
  View view;
  const ComponentIndex* listed = world.FindService<ComponentIndex>();
  SkateTubeController* riderComponent = listed ? listed->FindFirst<SkateTubeController>() : nullptr;
  if (!riderComponent) {
    Reset();
    return view;
  }
  const GameObject& rider = riderComponent->GetGameObject();
  view.RiderPosition = rider.GetTransform().Position();
  _world = &world;

  _scene.Refresh(world);
  if (LevelComponent* level = _scene.Level(); level && _level.Get() != &level->GetGameObject()) {
    _level = Handle<GameObject>(&level->GetGameObject());
    _mode = ModeOfLevel(level->GetGameObject());
  }
  view.Mode = _mode;

  // The rider's place on the chosen track comes with the choice: it is the same projection.
  view.Track = ChooseTrack(view.RiderPosition, view.RiderSample);
  if (!view.Track) return view;
  view.HasRider = true;
  view.TrackLength = std::max(view.Track->Length(), 1e-3f);
  view.RiderAngle = AngleAround(view.RiderSample, view.RiderPosition);
  view.RiderLateral = glm::dot(view.RiderPosition - view.RiderSample.Position, view.RiderSample.Right);
  view.RiderRadial = glm::length(view.RiderPosition - view.RiderSample.Position);

  // Speed along the track, smoothed over a few frames.
  const float distance = view.RiderSample.Percent * view.TrackLength;
  if (_lastTime >= 0.0 && now > _lastTime) {
    const float measured = (distance - _lastDistance) / static_cast<float>(now - _lastTime);
    _speed += (measured - _speed) * 0.2f;
  }
  _lastTime = now;
  _lastDistance = distance;
  view.Speed = _speed;

  if (const TextLabel* label = _riderLabels.First(world, rider)) view.RiderNumber = ReadNumber(label->GetText());

  const float lookAhead = std::max(MinLookAhead, std::max(_speed, 0.0f) * LookAheadSeconds);
  for (GateComponent* gate : listed->Find<GateComponent>()) AddPiece(view, gate->GetGameObject(), PieceKind::Gate, lookAhead);
  for (ObstacleComponent* obstacle : listed->Find<ObstacleComponent>()) AddPiece(view, obstacle->GetGameObject(), PieceKind::Obstacle, lookAhead);
  for (AISkateController* ai : listed->Find<AISkateController>()) AddPiece(view, ai->GetGameObject(), PieceKind::Rider, lookAhead);
  for (GameObject* fail : _scene.Fails()) AddPiece(view, *fail, PieceKind::Fail, lookAhead);
  for (GameObject* rail : _scene.Rails()) AddPiece(view, *rail, PieceKind::Rail, lookAhead);
  for (GameObject* finish : _scene.Finishes()) AddPiece(view, *finish, PieceKind::Finish, lookAhead);
  _projections.Sweep();
  // Pieces as near as each other keep the order they were read in, whatever was left out.
  std::stable_sort(view.Pieces.begin(), view.Pieces.end(), [](const Piece& a, const Piece& b) { return a.AheadNear < b.AheadNear; });
  return view;
}

}  // namespace tb
