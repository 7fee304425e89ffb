/*
 * Draws a level template as one picture: from above, as a height profile, and unrolled along the
 * ridden track, with the level checker's problems marked. Read chains the path from the main
 * spline and the rails switches, samples it, and only then walks the object tree, because pieces
 * are placed by projecting them onto that path. AddProblem attaches numbered problems to the
 * finished map. Draw and PixelOf share one layout computed from the map, so their pixels agree.
 * WriteAll runs these steps over a content folder and saves a PNG per level.
 */
#include "game/flow/LevelMap.h"

#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/core/GateComponent.h"
#include "game/core/LevelComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/core/Tag.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "game/cube/CubeFinish.h"
#include "game/cube/CubeGuard.h"
#include "game/flow/LevelChecker.h"
#include "game/flow/LevelList.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/skate/AISkateController.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/SkateTubeController.h"
#include "game/spline_skater/PlayerController.h"
#include "game/spline_skater/PlayerController2.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelEnemySpawner.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/BoxCollider.h"
#include "physics/Collider.h"
#include "render/RasterCanvas.h"
#include "render/TextLabel.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <system_error>

namespace tb {

namespace {

namespace fs = std::filesystem;

// Brings an angle into [-180, 180): 190 becomes -170 and 180 becomes -180. fmod keeps the sign of
// its first argument, so a negative remainder gets one more turn: -190 gives -10, then 350, then
// 170.
float Wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a - 180.0f;
}

/// The angle of `point` around the track at `s`, as a rider's rotator measures it: 0 below
/// the centre line, positive toward the track's right. In (-180, 180].
float AngleAround(const SplineSample& s, Vec3 point) {
  const Vec3 d = point - s.Position;
  const float x = glm::dot(d, s.Right), y = -glm::dot(d, s.Up);
  // On the centre line itself no direction is defined, so the angle is taken as 0.
  if (std::abs(x) < 1e-5f && std::abs(y) < 1e-5f) return 0.0f;
  // The sideways part is the first argument, which makes 0 point down and not right: a point
  // straight to the right (x 1, y 0) gives 90, one straight above (x 0, y -1) gives 180.
  const float a = glm::degrees(std::atan2(x, y));
  return a <= -180.0f ? 180.0f : a;
}

/// Convex hull of points in the plane (monotone chain), counter-clockwise.
std::vector<Vec2> Hull(std::vector<Vec2> p) {
  // The chain below relies on this order, by x and then by y.
  std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (p.size() < 3) return p;
  std::vector<Vec2> h(2 * p.size());
  size_t k = 0;
  const auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  // Lower side, left to right. A point is dropped as soon as the next one makes no left turn at
  // it, so points on a straight edge go too.
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0.0f) --k;
    h[k++] = p[i];
  }
  // Upper side, right to left. t keeps the popping from reaching back into the finished lower
  // side.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f) --k;
    h[k++] = p[i - 1];
  }
  // The last point added is the first one again, so it is cut off.
  h.resize(k - 1);
  return h;
}

// Empty when the object and its children hold no TextLabel; Take then falls back to the gate's own
// label.
std::string LabelText(const GameObject& o) {
  const TextLabel* label = o.GetComponentInChildren<TextLabel>(true);
  return label ? label->GetText() : std::string();
}

// Scales both ends and rounds them up: 0.25 to 0.5 at scale 100 gives "25-50". Ends that round to
// the same number are written once.
std::string Range(Vec2 r, float scale) {
  const int lo = static_cast<int>(std::ceil(r.x * scale)), hi = static_cast<int>(std::ceil(r.y * scale));
  return lo == hi ? fmt::format("{0}", lo) : fmt::format("{0}-{1}", lo, hi);
}

}  // namespace

// ============================================================================================
// Reading a level
// ============================================================================================

namespace {

// Turns the objects of a level into pieces of the map it refers to. The map's path, Flat and
// Radius have to be set before Walk, as Point and Box measure with them, and so does Use2048,
// which chooses the riders' labels. The triggers are kept aside for Read to sort.
class Reader {
 public:
  explicit Reader(LevelMap& map) : _map(map) {}

  // Parents come before children, and the walk stops at an object that Take claims, so the parts
  // of a gate or a rider do not turn up as pieces of their own.
  void Walk(const GameObject& o) {
    if (Take(o)) return;
    for (const Transform* child : o.GetTransform().Children()) Walk(child->GetGameObject());
  }

  bool Use2048 = false;

 private:
  using Kind = LevelMap::Kind;

  /// Adds `o` as a piece when it is one; true when its children belong to it.
  bool Take(const GameObject& o) {
    // Claimed without adding a piece: the path was read before the walk began. The tests from here
    // on run in a fixed order and the first that fits decides the kind, so moving one can change
    // how an object with several components is shown.
    if (o.GetComponent<SplineComponent>() && !o.GetComponent<Collider>()) return true;  // a track or a rail path
    if (o.GetComponent<SkateTubeController>() || o.GetComponent<CubeController>() || o.GetComponent<MarbleController>() ||
        o.GetComponent<PlayerController2>() || o.GetComponent<PlayerController>()) {
      Point(o, Kind::Start, "start", std::nullopt);
      return true;
    }
    if (const auto* ai = o.GetComponent<AISkateController>()) {
      const std::string label = Use2048 ? fmt::format("2^{0}", ai->StartSize) : Range(ai->StartSizeRange, 100.0f);
      // A fixed rotation gives a range whose two ends are equal, so the rider's limits shrink to
      // one angle.
      Point(o, Kind::Rider, label, ai->FixedRotation ? Vec2(ai->RotationAngle) : ai->RotationLimits);
      return true;
    }
    if (const auto* ai = o.GetComponent<AICubeController>()) {
      Point(o, Kind::Rider, Range(ai->StartSizeRange, 100.0f), ai->RotationLimits);
      return true;
    }
    if (const auto* gate = o.GetComponent<GateComponent>()) {
      std::string label = LabelText(o);
      if (label.empty()) label = GateComponent::LabelFor(gate->Addition);
      // An addition of exactly 0 counts as a bad gate.
      Box(o, gate->Addition > 0 ? Kind::GoodGate : Kind::BadGate, label);
      return true;
    }
    // The comma runs Box for its effect and returns true; the lines of this form below do the
    // same.
    if (o.GetComponent<ObstacleComponent>()) return Box(o, Kind::Obstacle, ""), true;
    if (const auto* guard = o.GetComponent<CubeGuard>()) return Box(o, Kind::Guard, fmt::format("{0}", guard->Number)), true;
    if (const auto* t = o.GetComponent<LimitsTriggerComponent>()) {
      Box(o, Kind::Limit, TriggerText(*t));
      // Reads the place back from the piece just added, so this has to follow Box directly. Box
      // appends one piece in either case, by itself or through Point. Triggers that adjust the
      // rivals are drawn but leave the allowed angle alone.
      if (!t->AIAdjustTrigger) Triggers.push_back({_map.Pieces.back().From, t->Limits});
      return true;
    }
    if (o.GetComponent<MarbleComponent>()) return Point(o, Kind::Marble, "", std::nullopt), true;
    if (o.GetComponent<SkateLauncher>()) return Point(o, Kind::Ending, "launcher", std::nullopt), true;
    if (o.GetComponent<CannonController>()) return Point(o, Kind::Ending, "cannon", std::nullopt), true;
    if (o.GetComponent<VoxelEnemySpawner>()) return Point(o, Kind::Ending, "creature", std::nullopt), true;
    if (o.GetComponent<VoxelObjectComponent>()) return Point(o, Kind::Ending, "creature", std::nullopt), true;
    // The tag tests come after the component tests: an ObstacleComponent on an object tagged Fail
    // stays an obstacle. Apart from CubeFinish, which is enough by itself, they also ask for a
    // collider, so a tagged object without one is passed over and its children are walked.
    const bool collider = o.GetComponent<Collider>() != nullptr;
    if (collider && o.CompareTag(R::Tag::Fail)) return Box(o, Kind::Fail, ""), true;
    if ((collider && o.CompareTag(R::Tag::Finish)) || o.GetComponent<CubeFinish>()) return Box(o, Kind::Finish, "finish"), true;
    if (collider && o.CompareTag(R::Tag::Rail)) return Box(o, Kind::Rail, ""), true;
    if (collider && o.CompareTag(R::Tag::JumpTrigger)) return Box(o, Kind::Bumper, ""), true;
    if (collider && o.CompareTag(R::Tag::VoxelFinishTriggers)) {
      std::string name = o.Name();
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // "aim" is looked for first, so a name with both words is labelled "aim". A name with
      // neither is shown as it is written.
      Box(o, Kind::Ending, name.find("aim") != std::string::npos ? "aim" : name.find("launch") != std::string::npos ? "launch" : o.Name());
      return true;
    }
    // A tube that carries a spline is not a deck. It falls through to false, and the walk goes on
    // into its children.
    if (collider && o.CompareTag(R::Tag::Tube) && !o.GetComponent<SplineComponent>()) return Box(o, Kind::Deck, ""), true;
    return false;
  }

  // The first flag that is set names the trigger. Only a trigger with none of them shows its
  // limits, such as "-85..85".
  static std::string TriggerText(const LimitsTriggerComponent& t) {
    if (t.RailsEnter) return "rails in";
    if (t.RailsExit) return "rails out";
    if (t.RailsSwitch) return "switch";
    if (t.activateAI) return "wake riders";
    if (t.AIAdjustTrigger) return "rivals grow";
    return fmt::format("{0:.0f}..{1:.0f}", t.Limits.x, t.Limits.y);
  }

  // Adds a piece without length: From equals To, and Low equals High unless a range is handed in
  // and the track is round. Draw relies on this equality to tell a point-like ending from a box,
  // and shows the single Top point as a dot.
  void Point(const GameObject& o, Kind kind, std::string label, std::optional<Vec2> around) {
    LevelMap::Piece p;
    p.Type = kind;
    p.Name = o.Name();
    p.Label = std::move(label);
    const Vec3 at = o.GetTransform().Position();
    const Vec2 u = _map.Unroll(at);
    p.From = p.To = u.x;
    p.Low = p.High = u.y;
    // A rival rides at his own angle within his limits; where he is placed says nothing of it.
    if (around && !_map.Flat) {
      p.Low = around->x;
      p.High = around->y;
    }
    p.Top.push_back(Vec2(at.x, at.z));
    _map.Pieces.push_back(std::move(p));
  }

  /// A piece by its box: the extent of its collider along and around the track.
  void Box(const GameObject& o, Kind kind, std::string label) {
    const auto* box = o.GetComponent<BoxCollider>();
    // Other collider shapes, and objects without a collider, are placed by their position alone.
    if (!box) return Point(o, kind, std::move(label), std::nullopt);
    const Transform& t = o.GetTransform();
    const Vec3 centre = t.TransformPoint(box->Center());
    const SplineSample s = _map.Locate(centre).Sample;
    LevelMap::Piece p;
    p.Type = kind;
    p.Name = o.Name();
    p.Label = std::move(label);
    // Everything is measured from the angle of the box's centre, so a box across the top of the
    // tube does not fall apart at the jump from 180 to -180. With the centre at 170 and a corner
    // at -175, the difference wraps to 15 and High becomes 185, which Spans folds back when
    // drawing.
    const float reference = _map.Flat ? glm::dot(centre - s.Position, s.Right) : AngleAround(s, centre);
    float lo = 1e9f, hi = -1e9f, from = 1e9f, to = -1e9f, nearest = 1e9f;
    std::vector<Vec2> top;
    // Samples a 3 by 3 by 3 grid over the box: i = 0 is one corner, 13 the centre, 26 the opposite
    // corner. The points between the corners matter on a round or bending track, where the middle
    // of a face can lie nearer to the path than the corners do.
    for (int i = 0; i < 27; ++i) {
      const Vec3 k(static_cast<float>(i % 3 - 1), static_cast<float>(i / 3 % 3 - 1), static_cast<float>(i / 9 - 1));
      const Vec3 w = t.TransformPoint(box->Center() + 0.5f * k * box->Size());
      const LevelMap::Located located = _map.Locate(w);
      const SplineSample& ws = located.Sample;
      const float along = located.Along;
      nearest = std::min(nearest, glm::length(w - ws.Position));
      from = std::min(from, along);
      to = std::max(to, along);
      const float v = _map.Flat ? glm::dot(w - ws.Position, ws.Right) - reference : Wrap180(AngleAround(ws, w) - reference);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      // Only the eight corners have three non-zero steps. They are enough for the outline from
      // above.
      if (std::abs(k.x) + std::abs(k.y) + std::abs(k.z) == 3.0f) top.push_back(Vec2(w.x, w.z));
    }
    p.From = from;
    p.To = to;
    p.Low = reference + lo;
    p.High = reference + hi;
    // A box that holds the centre line blocks every angle.
    const Vec3 local = glm::abs(t.InverseTransformPoint(s.Position) - box->Center());
    // The test runs in the box's own space, where a turned box is still aligned with the axes. The
    // absolute value keeps a negative size from making it fail.
    const Vec3 half = 0.5f * glm::abs(box->Size());
    p.Across = !_map.Flat && local.x <= half.x && local.y <= half.y && local.z <= half.z;
    // Nearly a full turn also counts as blocking every angle: corners from -160 to 150 around the
    // reference span 310 degrees.
    if (!p.Across && !_map.Flat && hi - lo > 300.0f) p.Across = true;
    p.Top = Hull(top);
    // Wholly beyond the surface the rider rides on: only a fall reaches it.
    if (kind == Kind::Fail && !p.Across && nearest > _map.Radius + 0.3f) p.Type = Kind::Void;
    _map.Pieces.push_back(std::move(p));
  }

 public:
  /// The limit triggers that set the allowed angle, where they stand along the path.
  struct Trigger {
    float From;
    Vec2 Range;
  };
  // In tree order until Read sorts them along the path.
  std::vector<Trigger> Triggers;

 private:
  // Held by reference, so the map has to outlive the reader and stay where it is during the walk.
  LevelMap& _map;
};

}  // namespace

// Projects the point onto the ridden stretch of each path part and keeps the nearest hit. Along
// counts from the start of the whole path: on a part that starts at 120, enters its spline of
// length 100 at 0.2 and is hit at 0.5, it is 120 + 0.3 * 100 = 150.
LevelMap::Located LevelMap::Locate(Vec3 point) const {
  Located best;
  float nearest = INFINITY;
  for (const PathPart& part : _path) {
    const SplineSample s = part.Spline->Project(point, part.From, part.To);
    const float d = glm::length(point - s.Position);
    // The margin lets the earlier part win where two parts meet and the distances are practically
    // equal.
    if (d < nearest - 1e-4f) {
      nearest = d;
      best.Sample = s;
      best.Along = part.Start + (s.Percent - part.From) * part.Spline->Length();
    }
  }
  return best;
}

// x is the distance along the path, y the sideways offset on a flat track or the angle on a round
// one. Without a path the result is zero.
Vec2 LevelMap::Unroll(Vec3 point) const {
  if (_path.empty()) return Vec2(0.0f);
  const Located at = Locate(point);
  return Vec2(at.Along, Flat ? glm::dot(point - at.Sample.Position, at.Sample.Right) : AngleAround(at.Sample, point));
}

namespace {

// Gathers the rails switches in the tree that name a spline to switch to; the others cannot
// continue the path.
void CollectSwitches(const GameObject& o, std::vector<const LimitsTriggerComponent*>& out) {
  if (const auto* t = o.GetComponent<LimitsTriggerComponent>(); t && t->RailsSwitch && t->SwithcSpline) out.push_back(t);
  for (const Transform* child : o.GetTransform().Children()) CollectSwitches(child->GetGameObject(), out);
}

}  // namespace

// Empty when the root has no LevelComponent, or its spline is not set or has no length. A returned
// map therefore has at least one path part and a filled Track, which MakeLayout needs.
std::optional<LevelMap> LevelMap::Read(const GameObject& root, const std::string& name) {
  const LevelComponent* level = root.GetComponent<LevelComponent>();
  const SplineComponent* track = level ? level->Spline.Get() : nullptr;
  if (!track || track->Length() <= 0.0f) return std::nullopt;
  LevelMap map;
  map.Name = name;
  map.Mode = LevelModeOf(root);
  // The ridden path: the main track, and at each rails switch the spline it moves the riders to.
  std::vector<const LimitsTriggerComponent*> switches;
  CollectSwitches(root, switches);
  PathPart part{track, 0.0f, 1.0f, 0.0f};
  // Each switch can add at most one part, so the count of switches bounds the loop. Without the
  // bound, two switches that lead back to each other's splines could extend the path for ever.
  for (size_t guard = 0; guard <= switches.size(); ++guard) {
    const LimitsTriggerComponent* next = nullptr;
    float at = 1.0f;
    for (const LimitsTriggerComponent* t : switches) {
      // A switch onto the spline already being ridden changes nothing.
      if (t->SwithcSpline.Get() == part.Spline) continue;
      const SplineSample s = part.Spline->Project(t->GetTransform().Position(), part.From, 1.0f);
      // Picks the first switch ahead: past the point where this part was entered, and before the
      // nearest one found so far. A switch that projects to the very end is not taken, as at
      // starts at 1.
      if (s.Percent > part.From && s.Percent < at) {
        at = s.Percent;
        next = t;
      }
    }
    part.To = at;
    map._path.push_back(part);
    if (!next) break;
    const SplineComponent* onto = next->SwithcSpline.Get();
    // Distances run on across the join: a first part of length 200 left at 0.6 makes the next one
    // start at 120.
    const float start = part.Start + (part.To - part.From) * part.Spline->Length();
    // The new part is entered where the switch projects onto it and runs to its end, unless the
    // next round finds another switch on it.
    part = PathPart{onto, onto->Project(next->GetTransform().Position()).Percent, 1.0f, start};
  }
  const PathPart& last = map._path.back();
  map.Length = last.Start + (last.To - last.From) * last.Spline->Length();
  for (const PathPart& p : map._path) {
    // About 400 steps are shared out by length, with no fewer than 2 for a part: one that makes up
    // half of the path gets 200.
    const int points = std::max(2, static_cast<int>(400.0f * (p.To - p.From) * p.Spline->Length() / std::max(map.Length, 1e-3f)));
    for (int i = 0; i <= points; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(points);
      map.Track.push_back(p.Spline->EvaluatePosition(p.From + (p.To - p.From) * t));
      // Kept in step with Track: the same index gives the point and its distance along.
      map.TrackAlong.push_back(p.Start + t * (p.To - p.From) * p.Spline->Length());
    }
  }

  // These limits stand when none of the controllers below is in the level.
  Vec2 limits(-85.0f, 85.0f);
  Reader reader(map);
  // The first kind of controller found sets the limits and the radius. This comes before the walk,
  // since Box and Point depend on Flat and Radius. Only PlayerController2 can make the track flat.
  if (const auto* p = root.GetComponentInChildren<SkateTubeController>(true)) {
    limits = p->RotationLimits;
    map.Radius = p->PlayerOffset;
    reader.Use2048 = p->Use2048;
  } else if (const auto* s = root.GetComponentInChildren<PlayerController2>(true)) {
    limits = s->RotationLimits;
    map.Radius = s->PlayerOffset;
    map.Flat = s->LeftRightMovement;
    map.FlatWidth = s->LeftRightSplineWidth;
  } else if (const auto* c = root.GetComponentInChildren<CubeController>(true)) {
    limits = c->RotationLimits;
    map.Radius = c->BaseOffset;
  } else if (const auto* m = root.GetComponentInChildren<MarbleController>(true)) {
    limits = m->RotationLimits;
    map.Radius = m->PlayerOffset;
  }
  reader.Walk(root);
  // Draw shades from one entry to the next, so the entries have to follow the path. The rider's
  // own limits go in first, at distance 0.
  std::sort(reader.Triggers.begin(), reader.Triggers.end(), [](const auto& a, const auto& b) { return a.From < b.From; });
  map.Limits.push_back({0.0f, limits});
  for (const auto& t : reader.Triggers) map.Limits.push_back({t.From, t.Range});
  return map;
}

// The problem is kept and numbered in any case. Without a place on the level it is only listed
// below the picture, with no ring on the views.
void LevelMap::AddProblem(std::string text, const GameObject* object) {
  Problem p;
  p.Text = std::move(text);
  p.Object = object;
  // A problem about the level as a whole (or a part outside the level) has no place on it.
  if (object && object->GetTransform().Parent() && !_path.empty()) {
    const Vec3 at = object->GetTransform().Position();
    p.Unrolled = Unroll(at);
    p.Top = Vec2(at.x, at.z);
  }
  Problems.push_back(std::move(p));
}

// ============================================================================================
// Drawing
// ============================================================================================

Color LevelMap::ColorOf(Kind kind) {
  // No default label, so that compilers which check switches over enums can point out a new Kind
  // without a colour. The gray after the switch catches values outside the enum.
  switch (kind) {
    case Kind::Start: return Color(0.05f, 0.45f, 0.15f, 1.0f);
    case Kind::GoodGate: return Color(0.16f, 0.78f, 0.30f, 1.0f);
    case Kind::BadGate: return Color(0.86f, 0.18f, 0.60f, 1.0f);
    case Kind::Obstacle: return Color(0.95f, 0.55f, 0.05f, 1.0f);
    case Kind::Bumper: return Color(0.98f, 0.36f, 0.20f, 1.0f);
    case Kind::Guard: return Color(0.50f, 0.28f, 0.08f, 1.0f);
    case Kind::Limit: return Color(0.45f, 0.30f, 0.85f, 1.0f);
    case Kind::Rail: return Color(0.30f, 0.36f, 0.44f, 1.0f);
    case Kind::Rider: return Color(0.12f, 0.42f, 0.92f, 1.0f);
    case Kind::Fail: return Color(0.82f, 0.06f, 0.06f, 1.0f);
    case Kind::Void: return Color(0.45f, 0.05f, 0.10f, 1.0f);
    case Kind::Finish: return Color(0.05f, 0.05f, 0.05f, 1.0f);
    case Kind::Marble: return Color(0.05f, 0.72f, 0.80f, 1.0f);
    case Kind::Deck: return Color(0.66f, 0.55f, 0.36f, 1.0f);
    case Kind::Ending: return Color(0.62f, 0.18f, 0.72f, 1.0f);
  }
  return Color(0.5f, 0.5f, 0.5f, 1.0f);
}

const char* LevelMap::NameOf(Kind kind) {
  switch (kind) {
    case Kind::Start: return "start";
    case Kind::GoodGate: return "gate +";
    case Kind::BadGate: return "gate -";
    case Kind::Obstacle: return "obstacle";
    case Kind::Bumper: return "bumper";
    case Kind::Guard: return "guard";
    case Kind::Limit: return "limit trigger";
    case Kind::Rail: return "rail";
    case Kind::Rider: return "rival rider";
    case Kind::Fail: return "fail volume";
    case Kind::Void: return "void below (a fall fails)";
    case Kind::Finish: return "finish";
    case Kind::Marble: return "marble";
    case Kind::Deck: return "landing deck";
    case Kind::Ending: return "ending";
  }
  return "?";
}

namespace {

// The width is fixed; the height comes from MakeLayout and grows with the list of problems.
constexpr int kWidth = 1800;
// The left margin has room for the axis labels, which end 8 pixels before the plot.
constexpr float kLeft = 96.0f, kRight = 24.0f;
const Color kInk(0.12f, 0.12f, 0.14f, 1.0f);
const Color kFaint(0.55f, 0.56f, 0.60f, 1.0f);
const Color kGrid(0.86f, 0.87f, 0.90f, 1.0f);
const Color kPaper(0.985f, 0.98f, 0.97f, 1.0f);
const Color kPanel(1.0f, 1.0f, 1.0f, 1.0f);
const Color kProblem(1.0f, 0.80f, 0.0f, 1.0f);
const Color kProblemEdge(0.75f, 0.0f, 0.0f, 1.0f);

Color WithAlpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

/// Where things go on the picture.
struct Layout {
  float PlotW = 0.0f;
  // From above: world (x, z) turned so that the track runs from left to right.
  Vec2 TopOrigin{0.0f}, Dir{0.0f, 1.0f}, Side{1.0f, 0.0f};
  // TopX0 and TopMid are the pixel at which TopOrigin, the start of the track, lands.
  float TopScale = 1.0f, TopY0 = 0.0f, TopH = 0.0f, TopX0 = 0.0f, TopMid = 0.0f;
  // Unrolled: distance along to x, angle (or offset) to y.
  float UnY0 = 0.0f, UnH = 0.0f, VLow = -180.0f, VHigh = 180.0f;
  // Height along the run.
  float ProY0 = 0.0f, ProH = 80.0f, HLow = 0.0f, HHigh = 1.0f;
  float Length = 1.0f;
  float LegendY = 0.0f, ProblemsY = 0.0f;
  int Height = 0;

  // Splits the offset from the start into a part along Dir, drawn to the right, and a part along
  // Side, drawn downward.
  Vec2 TopPixel(Vec2 xz) const {
    const Vec2 d = xz - TopOrigin;
    return Vec2(TopX0 + glm::dot(d, Dir) * TopScale, TopMid + glm::dot(d, Side) * TopScale);
  }
  float X(float along) const { return kLeft + along / Length * PlotW; }
  // Values beyond the plot are held at its edge. VLow is at the top, so the right side of the
  // track is down: on a round track 400 pixels high, 0 lies 200 pixels below the top edge and 90
  // lies 300 below it.
  float Y(float v) const { return UnY0 + (std::clamp(v, VLow, VHigh) - VLow) / (VHigh - VLow) * UnH; }
  Vec2 UnPixel(Vec2 u) const { return Vec2(X(u.x), Y(u.y)); }
  // Pixels grow downward, so the height is subtracted. 6 pixels stay free above and below, which
  // leaves 68 of the 80 for the curve.
  float HeightY(float h) const { return ProY0 + ProH - 6.0f - (h - HLow) / (HHigh - HLow) * (ProH - 12.0f); }
};

// Uses nothing but the map, so the same map gives the same places on each call. The three plots,
// the legend and the problem list are stacked from top to bottom, each placed from the one before
// it, so the order of the steps matters. Track must not be empty.
Layout MakeLayout(const LevelMap& map) {
  Layout l;
  l.PlotW = static_cast<float>(kWidth) - kLeft - kRight;
  l.Length = std::max(map.Length, 1e-3f);
  const Vec3 first = map.Track.front(), last = map.Track.back();
  Vec2 dir(last.x - first.x, last.z - first.z);
  // A track that ends above or below its start has no direction from above; +z is used then, as
  // normalizing a zero vector would give no usable numbers.
  l.Dir = glm::length(dir) > 1e-3f ? glm::normalize(dir) : Vec2(0.0f, 1.0f);
  // For Dir (0, 1), heading along +z, this is (1, 0), so +x goes down the picture.
  l.Side = Vec2(l.Dir.y, -l.Dir.x);  // the track's right, drawn downward
  l.TopOrigin = Vec2(first.x, first.z);
  float umin = 1e9f, umax = -1e9f, vmin = 1e9f, vmax = -1e9f;
  for (const Vec3& p : map.Track) {
    const Vec2 d = Vec2(p.x, p.z) - l.TopOrigin;
    umin = std::min(umin, glm::dot(d, l.Dir));
    umax = std::max(umax, glm::dot(d, l.Dir));
    vmin = std::min(vmin, glm::dot(d, l.Side));
    vmax = std::max(vmax, glm::dot(d, l.Side));
  }
  // Room around the centre line for the width of the tube and the pieces beside it. It also keeps
  // both divisors below above zero on a straight track.
  const float pad = std::max(map.Radius * 1.6f, 2.0f);
  umin -= pad, umax += pad, vmin -= pad, vmax += pad;
  constexpr float kMaxTop = 300.0f;
  // The tighter of the two fits wins, so the view is not distorted: 400 by 40 units allow 1680 /
  // 400 = 4.2 by width and 300 / 40 = 7.5 by height, and 4.2 is used.
  l.TopScale = std::min(l.PlotW / (umax - umin), kMaxTop / (vmax - vmin));
  // Centres the track in the plot. The umin term is needed because the track may reach back behind
  // its start.
  l.TopX0 = kLeft + 0.5f * (l.PlotW - (umax - umin) * l.TopScale) - umin * l.TopScale;
  l.TopY0 = 104.0f;
  l.TopH = std::max((vmax - vmin) * l.TopScale, 90.0f) + 36.0f;
  l.TopMid = l.TopY0 + 0.5f * l.TopH - 0.5f * (vmin + vmax) * l.TopScale;

  l.ProY0 = l.TopY0 + l.TopH + 52.0f;
  l.HLow = 1e9f;
  l.HHigh = -1e9f;
  for (const Vec3& p : map.Track) {
    l.HLow = std::min(l.HLow, p.y);
    l.HHigh = std::max(l.HHigh, p.y);
  }
  // A level track would give a height range of zero and a division by it in HeightY, so the range
  // is widened to one unit around its middle.
  if (l.HHigh - l.HLow < 1.0f) {
    const float mid = 0.5f * (l.HLow + l.HHigh);
    l.HLow = mid - 0.5f;
    l.HHigh = mid + 0.5f;
  }
  l.UnY0 = l.ProY0 + l.ProH + 52.0f;
  if (map.Flat) {
    // Wide enough for the pieces beside the track (landing decks), within reason.
    float half = 0.5f * map.FlatWidth + 1.0f;
    for (const LevelMap::Piece& p : map.Pieces) {
      // Void pieces are left out, as they are drawn as a strip on the lower edge whatever their
      // offset is.
      if (p.Type != LevelMap::Kind::Void) half = std::max(half, std::max(std::abs(p.Low), std::abs(p.High)) + 0.5f);
    }
    // At most three track widths to each side: a track 4 wide starts at 3 and can grow to 12.
    // Pieces farther out are held at the edge by Y.
    half = std::min(half, 3.0f * map.FlatWidth);
    l.VLow = -half;
    l.VHigh = half;
    l.UnH = 300.0f;
  } else {
    l.UnH = 400.0f;
  }
  l.LegendY = l.UnY0 + l.UnH + 64.0f;
  l.ProblemsY = l.LegendY + 64.0f;
  // 22 pixels for each problem, the same line step that Draw uses, and 30 more when there are
  // some: three problems add 96.
  l.Height = static_cast<int>(l.ProblemsY + 22.0f * static_cast<float>(map.Problems.size()) + (map.Problems.empty() ? 0.0f : 30.0f));
  return l;
}

/// The vertical spans a range around the tube covers once wrapped into [-180, 180].
std::vector<Vec2> Spans(float low, float high, bool flat) {
  if (flat) return {Vec2(low, high)};
  // A full turn or more covers everything, so there is nothing left to split.
  if (high - low >= 360.0f) return {Vec2(-180.0f, 180.0f)};
  // Moves the range by whole turns until its middle lies in [-180, 180), then cuts off what still
  // sticks out and adds it on the other side. 170 to 200 has its middle at 185 and moves to -190
  // to -160, which gives the spans -180 to -160 and 170 to 180.
  const float shift = Wrap180(0.5f * (low + high)) - 0.5f * (low + high);
  low += shift;
  high += shift;
  std::vector<Vec2> out{Vec2(std::max(low, -180.0f), std::min(high, 180.0f))};
  if (high > 180.0f) out.push_back(Vec2(-180.0f, high - 360.0f));
  if (low < -180.0f) out.push_back(Vec2(low + 360.0f, 180.0f));
  return out;
}

// at is the centre of the disc; the text goes 5 pixels lower so that the digits sit in the middle.
void Badge(RasterCanvas& c, Vec2 at, int number) {
  c.FillCircle(at, 10.0f, kProblem);
  c.StrokeCircle(at, 10.0f, 2.5f, kProblemEdge);
  c.Text(Vec2(at.x, at.y + 5.0f), std::to_string(number), 13.0f, kProblemEdge, RasterCanvas::Align::Center, true);
}

}  // namespace

RasterCanvas LevelMap::Draw() const {
  const Layout l = MakeLayout(*this);
  RasterCanvas c(kWidth, l.Height, kPaper);
  using A = RasterCanvas::Align;

  // --- Title ---------------------------------------------------------------------------------
  c.Text(Vec2(kLeft, 36.0f), Name, 26.0f, kInk, A::Left, true);
  const float nameW = c.TextWidth(Name, 26.0f, true);
  const std::string sub = fmt::format("{0}  ·  track {1:.0f} units  ·  {2} pieces  ·  {3}", Mode, Length, Pieces.size(),
                                      Problems.empty() ? std::string("no problems")
                                                       : fmt::format("{0} problem{1}", Problems.size(), Problems.size() == 1 ? "" : "s"));
  c.Text(Vec2(kLeft + nameW + 18.0f, 36.0f), sub, 16.0f, Problems.empty() ? kFaint : kProblemEdge);

  // --- From above ----------------------------------------------------------------------------
  c.Text(Vec2(kLeft, l.TopY0 - 14.0f), "From above (start on the left; the track's right is down)", 15.0f, kInk, A::Left, true);
  c.FillRect(Vec2(kLeft, l.TopY0), Vec2(kLeft + l.PlotW, l.TopY0 + l.TopH), kPanel);
  c.StrokeRect(Vec2(kLeft, l.TopY0), Vec2(kLeft + l.PlotW, l.TopY0 + l.TopH), 1.0f, kGrid);
  std::vector<Vec2> line;
  // One pixel point for each Track point, so the percent marks below can use an index into Track
  // for both.
  for (const Vec3& p : Track) line.push_back(l.TopPixel(Vec2(p.x, p.z)));
  // The tube's width from above, or the flat track's.
  c.Polyline(line, std::max((Flat ? FlatWidth : 2.0f * Radius) * l.TopScale, 3.0f), Color(0.88f, 0.90f, 0.93f, 1.0f));
  c.Polyline(line, 1.5f, kFaint);
  for (const Piece& p : Pieces) {
    const Color col = ColorOf(p.Type);
    std::vector<Vec2> outline;
    for (Vec2 xz : p.Top) outline.push_back(l.TopPixel(xz));
    if (p.Type == Kind::Void) {
      continue;  // under the track: drawn on the unrolled view's lower edge only
    } else if (outline.size() >= 3) {
      // Top is a convex hull for boxes, as FillConvex needs. Limit triggers are drawn faint
      // because they may cover a large part of the track.
      c.FillConvex(outline, WithAlpha(col, p.Type == Kind::Limit ? 0.25f : 0.85f));
    } else if (!outline.empty()) {
      c.FillCircle(outline[0], p.Type == Kind::Marble ? 2.5f : 4.0f, col);
    }
  }
  for (int k = 0; k <= 10; ++k) {
    // Steps through the samples by index, and k = 10 lands exactly on the last one: with 401
    // samples, k = 3 picks number 120.
    const size_t i = static_cast<size_t>(k) * (Track.size() - 1) / 10;
    const Vec2 at = line[i];
    c.FillCircle(at, 3.0f, kInk);
    c.Text(Vec2(at.x, at.y - std::max(Radius * l.TopScale, 4.0f) - 6.0f), fmt::format("{0}%", k * 10), 12.0f, kInk, A::Center);
  }
  // A scale bar: ten units, or fifty on a long track.
  const float bar = Length > 300.0f ? 50.0f : 10.0f;
  const Vec2 b0(kLeft + 12.0f, l.TopY0 + l.TopH - 12.0f);
  c.Line(b0, b0 + Vec2(bar * l.TopScale, 0.0f), 2.0f, kInk);
  c.Text(b0 + Vec2(bar * l.TopScale + 8.0f, 5.0f), fmt::format("{0:.0f} units", bar), 12.0f, kInk);

  // --- Height along the run -----------------------------------------------------------------
  c.Text(Vec2(kLeft, l.ProY0 - 12.0f),
         fmt::format("Height along the run (the end {0:+.1f} units from the start; the rider is faster downhill)",
                     Track.back().y - Track.front().y),
         15.0f, kInk, A::Left, true);
  c.FillRect(Vec2(kLeft, l.ProY0), Vec2(kLeft + l.PlotW, l.ProY0 + l.ProH), kPanel);
  for (int k = 0; k <= 10; ++k) {
    const float x = kLeft + l.PlotW * static_cast<float>(k) / 10.0f;
    c.Line(Vec2(x, l.ProY0), Vec2(x, l.ProY0 + l.ProH), 1.0f, WithAlpha(kGrid, 0.9f));
  }
  std::vector<Vec2> profile;
  for (size_t i = 0; i < Track.size() && i < TrackAlong.size(); ++i) profile.push_back(Vec2(l.X(TrackAlong[i]), l.HeightY(Track[i].y)));
  c.Polyline(profile, 2.0f, Color(0.25f, 0.45f, 0.65f, 1.0f));
  // Both labels give the height relative to the start of the track, not the height in the world.
  c.Text(Vec2(kLeft - 8.0f, l.HeightY(l.HHigh) + 4.0f), fmt::format("{0:+.0f}", l.HHigh - Track.front().y), 12.0f, kInk, A::Right);
  c.Text(Vec2(kLeft - 8.0f, l.HeightY(l.HLow) + 4.0f), fmt::format("{0:+.0f}", l.HLow - Track.front().y), 12.0f, kInk, A::Right);
  c.StrokeRect(Vec2(kLeft, l.ProY0), Vec2(kLeft + l.PlotW, l.ProY0 + l.ProH), 1.0f, kGrid);

  // --- Unrolled ------------------------------------------------------------------------------
  c.Text(Vec2(kLeft, l.UnY0 - 14.0f),
         Flat ? "Unrolled: distance along the track (across: offset from the centre, right down)"
              : "Unrolled: distance along the track (across: angle around the tube, 0 = floor, right wall down)",
         15.0f, kInk, A::Left, true);
  c.FillRect(Vec2(kLeft, l.UnY0), Vec2(kLeft + l.PlotW, l.UnY0 + l.UnH), kPanel);
  // Outside the allowed angle: shaded, step by step as the triggers change it.
  for (size_t i = 0; i < Limits.size(); ++i) {
    // A range holds until the next trigger, and the last one holds to the right edge.
    const float x0 = l.X(Limits[i].From), x1 = i + 1 < Limits.size() ? l.X(Limits[i + 1].From) : kLeft + l.PlotW;
    Vec2 r = Limits[i].Range;
    // On a flat track the plot shows offsets, not angles, so half the width to each side stands in
    // for the limits at each step.
    if (Flat) r = Vec2(-0.5f * FlatWidth, 0.5f * FlatWidth);
    const Color shade(0.80f, 0.81f, 0.84f, 0.55f);
    // One band above the lower limit and one below the upper. With limits of -85 and 85 on the 400
    // pixel plot, each is about 106 pixels high.
    c.FillRect(Vec2(x0, l.UnY0), Vec2(x1, l.Y(std::max(r.x, l.VLow))), shade);
    c.FillRect(Vec2(x0, l.Y(std::min(r.y, l.VHigh))), Vec2(x1, l.UnY0 + l.UnH), shade);
    c.Line(Vec2(x0, l.Y(r.x)), Vec2(x1, l.Y(r.x)), 1.5f, kFaint);
    c.Line(Vec2(x0, l.Y(r.y)), Vec2(x1, l.Y(r.y)), 1.5f, kFaint);
  }
  // Grid: every 10 % along, every 45 degrees (or 1 unit) across.
  for (int k = 0; k <= 10; ++k) {
    const float x = kLeft + l.PlotW * static_cast<float>(k) / 10.0f;
    c.Line(Vec2(x, l.UnY0), Vec2(x, l.UnY0 + l.UnH), 1.0f, WithAlpha(kGrid, 0.9f));
    c.Text(Vec2(x, l.UnY0 + l.UnH + 18.0f), fmt::format("{0}%", k * 10), 13.0f, kInk, A::Center, true);
    c.Text(Vec2(x, l.UnY0 + l.UnH + 34.0f), fmt::format("{0:.0f}", Length * static_cast<float>(k) / 10.0f), 12.0f, kFaint, A::Center);
  }
  // Two units apart on a flat plot more than 12 units high, so that the labels do not crowd.
  const float step = Flat ? (l.VHigh - l.VLow > 12.0f ? 2.0f : 1.0f) : 45.0f;
  // Starts at the first multiple of the step inside the plot: -3 when VLow is -3.5. The small
  // allowance keeps rounding from losing a line that falls on VHigh.
  for (float v = std::ceil(l.VLow / step) * step; v <= l.VHigh + 1e-3f; v += step) {
    c.Line(Vec2(kLeft, l.Y(v)), Vec2(kLeft + l.PlotW, l.Y(v)), v == 0.0f ? 1.5f : 1.0f, v == 0.0f ? kFaint : WithAlpha(kGrid, 0.9f));
    const std::string text = Flat ? fmt::format("{0:+.0f}", v) : v == 0.0f ? std::string("0 floor") : fmt::format("{0:+.0f}°", v);
    // Zero is written by hand on a flat track, where the signed format would print "+0".
    c.Text(Vec2(kLeft - 8.0f, l.Y(v) + 4.0f), v == 0.0f && Flat ? "0" : text, 12.0f, kInk, A::Right);
  }
  c.StrokeRect(Vec2(kLeft, l.UnY0), Vec2(kLeft + l.PlotW, l.UnY0 + l.UnH), 1.0f, kFaint);

  // Pieces, the wide ones first so that the small ones stay visible on top.
  const auto order = [](Kind k) {
    // A lower number is drawn earlier and so lies underneath. Kinds not named here, such as gates,
    // guards and riders, go on top.
    switch (k) {
      case Kind::Deck: return 0;
      case Kind::Void: return 1;
      case Kind::Fail: return 1;
      case Kind::Rail: return 2;
      case Kind::Limit: return 3;
      case Kind::Finish: return 4;
      case Kind::Ending: return 5;
      default: return 6;
    }
  };
  std::vector<const Piece*> sorted;
  for (const Piece& p : Pieces) sorted.push_back(&p);
  // The sort is stable, so pieces of equal rank keep the order of the level's tree.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Piece* a, const Piece* b) { return order(a->Type) < order(b->Type); });
  for (const Piece* p : sorted) {
    const Color col = ColorOf(p->Type);
    // At least 3 pixels wide, as a point or a very thin box would not show otherwise.
    const float x0 = l.X(p->From), x1 = std::max(l.X(p->To), x0 + 3.0f);
    const std::vector<Vec2> spans = p->Across ? std::vector<Vec2>{Vec2(l.VLow, l.VHigh)} : Spans(p->Low, p->High, Flat);
    switch (p->Type) {
      case Kind::Limit: {
        // Only the place where it begins is marked, over the full height; what it does to the
        // limits is already in the shading.
        c.DashedLine(Vec2(x0, l.UnY0), Vec2(x0, l.UnY0 + l.UnH), 2.0f, 6.0f, col);
        c.Text(Vec2(x0 + 4.0f, l.UnY0 + 14.0f), p->Label, 12.0f, col, A::Left, true);
        break;
      }
      case Kind::Void: {
        // A strip along the lower edge: where a fall off the track is the end.
        c.FillRect(Vec2(x0, l.UnY0 + l.UnH - 7.0f), Vec2(x1, l.UnY0 + l.UnH), WithAlpha(col, 0.8f));
        // A light edge at the start of each strip keeps neighbouring ones apart.
        c.Line(Vec2(x0, l.UnY0 + l.UnH - 7.0f), Vec2(x0, l.UnY0 + l.UnH), 1.0f, kPanel);
        break;
      }
      case Kind::Finish: {
        // Two columns of 20 fields with swapped colours make a chequered line centred on the start
        // of the finish box.
        for (int k = 0; k < 20; ++k) {
          const float ya = l.UnY0 + l.UnH * static_cast<float>(k) / 20.0f, yb = l.UnY0 + l.UnH * static_cast<float>(k + 1) / 20.0f;
          c.FillRect(Vec2(x0 - 4.0f, ya), Vec2(x0, yb), k % 2 ? kInk : kPanel);
          c.FillRect(Vec2(x0, ya), Vec2(x0 + 4.0f, yb), k % 2 ? kPanel : kInk);
        }
        c.StrokeRect(Vec2(x0 - 4.0f, l.UnY0), Vec2(x0 + 4.0f, l.UnY0 + l.UnH), 1.0f, kInk);
        c.Text(Vec2(x0 - 6.0f, l.UnY0 - 2.0f), "finish", 13.0f, kInk, A::Right, true);
        break;
      }
      case Kind::Rider:
      case Kind::Start:
      case Kind::Marble: {
        // A rider's dot sits in the middle of his limits: -60 to 20 puts it at -20. For the other
        // two, Low is the measured place itself.
        const float mid = p->Type == Kind::Rider ? 0.5f * (p->Low + p->High) : p->Low;
        const Vec2 at(x0, l.Y(std::clamp(Wrap180(mid), l.VLow, l.VHigh)));
        if (p->Type == Kind::Rider) {
          // His limits: the angles he may ride at.
          for (Vec2 s : spans) c.Line(Vec2(x0, l.Y(s.x)), Vec2(x0, l.Y(s.y)), 3.0f, WithAlpha(col, 0.45f));
          c.FillCircle(at, 6.0f, col);
          c.Text(at + Vec2(8.0f, 4.0f), p->Label, 12.0f, col, A::Left, true);
        } else if (p->Type == Kind::Start) {
          c.FillConvex({at + Vec2(-7.0f, -9.0f), at + Vec2(11.0f, 0.0f), at + Vec2(-7.0f, 9.0f)}, col);
        } else {
          c.FillCircle(at, 3.0f, col);
        }
        break;
      }
      case Kind::Ending: {
        // True for pieces made by Point, where both pairs were set from one value, and those get a
        // diamond. A box with a real extent is drawn as an area.
        if (p->From == p->To && p->Low == p->High) {
          const Vec2 at(x0, l.Y(std::clamp(p->Low, l.VLow, l.VHigh)));
          c.FillConvex({at + Vec2(0.0f, -8.0f), at + Vec2(8.0f, 0.0f), at + Vec2(0.0f, 8.0f), at + Vec2(-8.0f, 0.0f)}, col);
          c.Text(at + Vec2(11.0f, -8.0f), p->Label, 12.0f, col, A::Left, true);
        } else {
          for (Vec2 s : spans) c.FillRect(Vec2(x0, l.Y(s.x)), Vec2(x1, l.Y(s.y)), WithAlpha(col, 0.35f));
          c.Line(Vec2(x0, l.UnY0), Vec2(x0, l.UnY0 + l.UnH), 1.5f, col);
          c.Text(Vec2(x0 - 4.0f, l.UnY0 + l.UnH - 10.0f), p->Label, 12.0f, col, A::Right, true);
        }
        break;
      }
      default: {
        const float alpha = p->Type == Kind::Fail || p->Type == Kind::Deck ? 0.7f : 0.95f;
        for (Vec2 s : spans) {
          const Vec2 a(x0, l.Y(s.x)), b(x1, l.Y(s.y));
          c.FillRect(a, b, WithAlpha(col, alpha));
          if (p->Type == Kind::Fail) c.StrokeRect(a, b, 1.0f, Color(0.45f, 0.0f, 0.0f, 1.0f));
        }
        if (!p->Label.empty()) {
          // Low and High can lie past 180 after Box, so the middle is wrapped first: 170 to 200
          // puts the label at -175.
          const float mid = Flat ? 0.5f * (p->Low + p->High) : Wrap180(0.5f * (p->Low + p->High));
          c.Text(Vec2(x1 + 3.0f, l.Y(std::clamp(mid, l.VLow, l.VHigh)) + 4.0f), p->Label, 12.0f, kInk, A::Left, true);
        }
        break;
      }
    }
  }

  // Problems, numbered, on both views: a ring at the spot and the number beside it (so the
  // piece stays visible), problems at one spot side by side.
  std::vector<Vec2> badges;
  // The badges of both views share one list, so a number also keeps clear of those on the other
  // view.
  const auto mark = [&](Vec2 spot, int number) {
    c.StrokeCircle(spot, 7.0f, 2.5f, kProblemEdge);
    Vec2 at = spot + Vec2(-16.0f, -20.0f);
    // Each shift starts another pass over the badges, since moving away from one can run into
    // another that was already checked. The badge only ever moves right, so the loop ends. A
    // second problem at the same spot lands 23 pixels beside the first.
    for (bool moved = true; moved;) {
      moved = false;
      for (Vec2 b : badges) {
        if (glm::length(b - at) < 20.0f) {
          at.x += 23.0f;
          moved = true;
        }
      }
    }
    badges.push_back(at);
    c.Line(spot, at, 1.5f, kProblemEdge);
    Badge(c, at, number);
  };
  for (size_t i = 0; i < Problems.size(); ++i) {
    const Problem& p = Problems[i];
    // Numbers count from 1 and match the list at the bottom. A problem without a place draws
    // nothing here but keeps its number.
    if (p.Unrolled) mark(l.UnPixel(Vec2(p.Unrolled->x, Flat ? p.Unrolled->y : Wrap180(p.Unrolled->y))), static_cast<int>(i + 1));
    if (p.Top) mark(l.TopPixel(*p.Top), static_cast<int>(i + 1));
  }

  // --- Legend --------------------------------------------------------------------------------
  std::vector<Kind> present;
  // Only kinds that occur in this level get an entry. Sorting by enum value afterwards keeps the
  // legend's order independent of the tree.
  for (const Piece& p : Pieces) {
    if (std::find(present.begin(), present.end(), p.Type) == present.end()) present.push_back(p.Type);
  }
  std::sort(present.begin(), present.end());
  float x = kLeft;
  const float y = l.LegendY;
  for (Kind k : present) {
    c.FillRect(Vec2(x, y - 12.0f), Vec2(x + 22.0f, y + 2.0f), ColorOf(k));
    c.Text(Vec2(x + 28.0f, y), NameOf(k), 14.0f, kInk);
    // 28 pixels up to the text, the text itself, and a gap of 12.
    x += 40.0f + c.TextWidth(NameOf(k), 14.0f);
  }
  c.FillRect(Vec2(x, y - 12.0f), Vec2(x + 22.0f, y + 2.0f), Color(0.80f, 0.81f, 0.84f, 1.0f));
  c.Text(Vec2(x + 28.0f, y), "outside the allowed angle", 14.0f, kInk);
  x += 40.0f + c.TextWidth("outside the allowed angle", 14.0f);
  if (!Problems.empty()) {
    Badge(c, Vec2(x + 10.0f, y - 5.0f), 1);
    c.Text(Vec2(x + 28.0f, y), "problem", 14.0f, kInk);
  }

  // --- Problems ------------------------------------------------------------------------------
  if (!Problems.empty()) {
    c.Text(Vec2(kLeft, l.ProblemsY), "Problems found by the level checker", 15.0f, kProblemEdge, A::Left, true);
    for (size_t i = 0; i < Problems.size(); ++i) {
      // The step of 22 has to stay equal to the one in MakeLayout, or the last lines would run off
      // the picture.
      const float py = l.ProblemsY + 24.0f + 22.0f * static_cast<float>(i);
      Badge(c, Vec2(kLeft + 10.0f, py - 5.0f), static_cast<int>(i + 1));
      c.Text(Vec2(kLeft + 28.0f, py), Problems[i].Text + (Problems[i].Unrolled ? "" : "  (the whole level: not on the map)"), 13.0f, kInk);
    }
  }
  return c;
}

// Lays the map out afresh on each call. Adding problems changes only the picture's height, so it
// does not move the result; on a flat track, adding pieces can, since they may widen the plot.
Vec2 LevelMap::PixelOf(Vec2 unrolled) const { return MakeLayout(*this).UnPixel(unrolled); }

// ============================================================================================
// Every level of a content folder
// ============================================================================================

bool LevelMap::WriteAll(const fs::path& contentDir, const fs::path& outDir, const std::vector<ContentError>& problems,
                        std::vector<fs::path>& written, std::string& error) {
  std::error_code ec;
  fs::create_directories(outDir, ec);
  // The folder itself decides, not the result of creating it, so one that already exists is fine.
  if (!fs::is_directory(outDir, ec)) {
    error = fmt::format("cannot make the folder {0}{1}", outDir.string(), ec ? ": " + ec.message() : std::string());
    return false;
  }
  World scratch;  // never runs a frame: the levels are built inert
  TemplateLibrary& templates = scratch.Service<TemplateLibrary>();
  templates.LoadDirectories(ContentPaths::TemplateDirs(contentDir), contentDir);
  for (const fs::path& dir : ContentPaths::TemplateDirs(contentDir)) {
    // The library has already built the templates, but the files are read again because the JSON
    // text is needed to find the object a problem's path points to.
    for (const fs::path& file : ContentPaths::JsonFilesUnder(dir)) {
      std::vector<ContentError> ignored;  // the checker reports these
      const ContentErrorSink sink{"", &ignored};
      std::optional<std::string> text = ContentJson::ReadFile(file, sink);
      std::optional<Json> doc = text ? ContentJson::Parse(*text, sink) : std::nullopt;
      if (!doc || !doc->is_object()) continue;
      const auto name = doc->find("template");
      const auto root = doc->find("root");
      if (name == doc->end() || !name->is_string() || root == doc->end()) continue;
      GameObject* built = templates.Find(name->get<std::string>());
      // Skips templates that the library could not provide and those that are not levels, such as
      // single parts.
      if (!built || !built->GetComponent<LevelComponent>()) continue;
      std::optional<LevelMap> map = Read(*built, name->get<std::string>());
      if (!map) continue;
      const std::string shown = ContentPaths::DisplayName(file, contentDir);
      for (const ContentError& e : problems) {
        // Problems are matched by the display name of the file, so they have to be named relative
        // to the same content folder.
        if (e.File != shown) continue;
        // A problem without a path concerns the whole file. It gets no object, and so no mark on
        // the views.
        map->AddProblem(e.Path.empty() ? e.Message : fmt::format("{0}: {1}", e.Path, e.Message),
                        e.Path.empty() ? nullptr : LevelChecker::ObjectAt(*root, "root", *built, e.Path));
      }
      const fs::path out = outDir / (map->Name + ".png");
      // The first picture that fails ends the run with SavePng's error. Those saved before it
      // remain on disk and in written.
      if (!map->Draw().SavePng(out, error)) return false;
      written.push_back(out);
    }
  }
  return true;
}

}  // namespace tb
