#include "bot/MarblePlanner.h"

#include "bot/BotAngles.h"
#include "bot/BotPerception.h"
#include "engine/Camera.h"
#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GateComponent.h"
#include "game/core/LevelComponent.h"
#include "game/core/Tag.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "render/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace tb {

namespace {

constexpr float kMarble = 25.0f;     // a waiting marble to gather
constexpr float kGoodGate = 90.0f;   // a plus gate copies the whole group
constexpr float kBadGate = 400.0f;   // a minus gate takes the whole group
constexpr float kBumper = 250.0f;    // a bumper knocks marbles out
constexpr float kTurnRate = 150.0f;  // degrees a turn takes per second
constexpr float kBlock = 2.0f;       // edge of the blocks the creature is counted in
constexpr float kAimRay = 100.0f;    // the cannon's aiming ray reaches this far

/// The number a gate's label shows (its value), if any.
std::optional<int> GateValue(const GameObject& gate) {
  if (const TextLabel* label = gate.GetComponentInChildren<TextLabel>()) return BotPerception::ReadNumber(label->GetText());
  return std::nullopt;
}

// The centre of a voxel's collider bounds, as Collider::GetBounds gives it, without walking
// the mesh's vertices for each of a creature's thousands of voxels at every aim: a transformed
// box's bounds are centred on its transformed centre, and a creature's voxels share a few meshes.
class VoxelCentres {
 public:
  /// `shapes`, when given, keeps each voxel's collider from one walk to the next: looking it up
  /// among the voxel's components was most of a walk.
  explicit VoxelCentres(std::unordered_map<const GameObject*, Handle<MeshCollider>>* shapes = nullptr) : _shapes(shapes) {}

  Vec3 Of(const GameObject& voxel) {
    const MeshCollider* shape = ShapeOf(voxel);
    if (!shape) return voxel.GetTransform().Position();
    const MeshData* mesh = shape->Mesh().Get();
    if (!mesh) return shape->GetBounds().Center;
    if (mesh != _mesh || mesh->Version() != _version) {
      _mesh = mesh;
      _version = mesh->Version();
      _local = mesh->ComputeBounds().Center * shape->ShapeScale();
    }
    return Vec3(voxel.GetTransform().LocalToWorldMatrix() * Vec4(_local, 1.0f));
  }

 private:
  /// The voxel's MeshCollider, as GetComponent finds it.
  const MeshCollider* ShapeOf(const GameObject& voxel) {
    if (!_shapes) return voxel.GetComponent<MeshCollider>();
    auto [it, added] = _shapes->try_emplace(&voxel);
    // A kept collider still on this very voxel is the one GetComponent finds (a voxel has one).
    const MeshCollider* kept = it->second.Get();
    if (!added && kept && !kept->IsDestroying() && &kept->GetGameObject() == &voxel) return kept;
    MeshCollider* found = voxel.GetComponent<MeshCollider>();
    it->second = found ? Handle<MeshCollider>(found) : Handle<MeshCollider>();
    return found;
  }

  std::unordered_map<const GameObject*, Handle<MeshCollider>>* _shapes;
  const MeshData* _mesh = nullptr;
  uint64_t _version = 0;
  Vec3 _local{0.0f};
};

}  // namespace

bool MarblePlanner::Applies() { return static_cast<bool>(MarbleController::Instance()); }

void MarblePlanner::LearnLevel(World& world) {
  LevelComponent* level = world.FindObjectOfType<LevelComponent>();
  _track = level ? level->Spline : Handle<SplineComponent>();
  _gates.clear();
  _bumpers.clear();
  if (const ComponentIndex* index = world.FindService<ComponentIndex>()) {
    for (GateComponent* gate : index->Find<GateComponent>()) {
      if (gate->MarbleGate) _gates.emplace_back(&gate->GetGameObject());
    }
  }
  for (GameObject* bumper : world.FindObjectsWithTag(R::Tag::JumpTrigger)) _bumpers.emplace_back(bumper);
  _lastWanted = 0.0f;
  _projections.Clear();
  _cannon = {};
  _activeSince = -1.0;
  _heldFrames = -1;
}

void MarblePlanner::Read(World& world) {
  _pieces.clear();
  const MarbleController* player = MarbleController::Instance().Get();
  const SplineComponent* track = _track.Get();
  const float length = std::max(track->Length(), 1e-3f);
  const Vec3 at = player->GetTransform().Position();
  const SplineSample me = track->Project(at);
  _riderAngle = BotPerception::AngleAround(me, at);
  const float from = me.Percent - 4.0f / length, to = me.Percent + (LookAhead + 6.0f) / length;

  auto inReach = [&](Vec3 p) { return !(glm::distance(p, at) > LookAhead + 8.0f); };
  auto add = [&](Piece::Kind kind, Vec3 p, float halfWidth) {
    if (!inReach(p)) return;
    // Waiting marbles, gates and bumpers stand still: their places on the track mostly hold
    // from one frame to the next, and are found again only when the window could change them.
    const SplineSample s = _projections.Project(*track, p, std::max(from, 0.0f), std::min(to, 1.0f));
    const float ahead = (s.Percent - me.Percent) * length;
    if (ahead < -1.0f || ahead > LookAhead) return;
    const float radius = std::max(glm::length(p - s.Position), 0.5f);
    Piece piece;
    piece.Type = kind;
    piece.Ahead = ahead;
    piece.Angle = BotPerception::AngleAround(s, p);
    piece.Half = glm::degrees(std::atan2(halfWidth, radius));
    // What Cost weighs at every candidate angle, worked out once: nearer pieces weigh more;
    // the ball (about 10 degrees wide) gathers what it passes, the group round it spreads
    // wider, and all of it must pass clear of what takes marbles.
    const float near = std::max(piece.Ahead, 0.0f);
    piece.Weight = 1.0f + 2.0f * (1.0f - std::clamp(near / LookAhead, 0.0f, 1.0f));
    const bool hazard = kind == Piece::Kind::BadGate || kind == Piece::Kind::Bumper;
    piece.Reach = piece.Half + (hazard ? GroupSpread : 12.0f);
    _pieces.push_back(piece);
  };
  if (const ComponentIndex* index = world.FindService<ComponentIndex>()) {
    for (MarbleComponent* marble : index->Find<MarbleComponent>()) {
      const GameObject& o = marble->GetGameObject();
      // Collected marbles wear the player's tag; the player's own ball has no body.
      if (o.IsDestroying() || !o.ActiveInHierarchy() || o.CompareTag(R::Tag::Player) || !marble->RB()) continue;
      add(Piece::Kind::Marble, o.GetTransform().Position(), 0.5f);
    }
  }
  for (const Handle<GameObject>& gate : _gates) {
    if (!gate || !gate->ActiveInHierarchy()) continue;
    // The middle of the gate's opening: up from its foot on the floor. A gate out of reach is
    // passed over before its label is read.
    const Transform& t = gate->GetTransform();
    const Vec3 opening = t.Position() + t.Up() * 1.2f;
    if (!inReach(opening)) continue;
    const std::optional<int> value = GateValue(*gate);
    if (!value || *value == 0) continue;
    add(*value > 0 ? Piece::Kind::GoodGate : Piece::Kind::BadGate, opening, 1.7f);
  }
  for (const Handle<GameObject>& bumper : _bumpers) {
    if (!bumper || !bumper->ActiveInHierarchy()) continue;
    const Transform& t = bumper->GetTransform();
    add(Piece::Kind::Bumper, t.Position() + t.Up() * 0.5f, 1.1f);
  }
  _projections.Sweep();
}

float MarblePlanner::Cost(float angle) const {
  float cost = 0.0f;
  // Reachable only if the turn there ends before the piece is passed.
  const float turnTime = std::abs(angle - _riderAngle) / kTurnRate;
  const float passedBy = 10.0f * turnTime - 2.0f;
  for (const Piece& piece : _pieces) {
    const float gap = std::abs(Wrap180(angle - piece.Angle));
    const float in = 1.0f - gap / piece.Reach;
    const bool inTime = piece.Ahead > passedBy;
    switch (piece.Type) {
      case Piece::Kind::Marble:
        if (in > 0.0f && inTime) cost -= kMarble * piece.Weight * in;
        break;
      case Piece::Kind::GoodGate:
        if (in > 0.0f && inTime) cost -= kGoodGate * piece.Weight * in;
        break;
      case Piece::Kind::BadGate:
        if (in > -0.3f) cost += kBadGate * piece.Weight * (in + 0.3f);
        break;
      case Piece::Kind::Bumper:
        if (in > -0.3f) cost += kBumper * piece.Weight * (in + 0.3f);
        break;
    }
  }
  return cost + 0.05f * std::abs(angle - _lastWanted) + 0.03f * std::abs(angle);
}

void MarblePlanner::Steer(World& world, BotFinger& finger) {
  Read(world);
  float best = 0.0f, bestCost = 0.0f;
  bool first = true;
  for (float a = -MaxAngle; a <= MaxAngle + 1e-3f; a += AngleStep) {
    const float c = Cost(a);
    if (first || c < bestCost) {
      best = a;
      bestCost = c;
      first = false;
    }
  }
  _lastWanted = best;
  const MarbleController* player = MarbleController::Instance().Get();
  // A drag of one screen width turns the ball by SideSpeed degrees: a third of the gap a frame.
  const float gain = 1.0f / (3.0f * std::max(player->SideSpeed, 1.0f));
  finger.Steer(world.GetInput(), world.GetScreen(), _riderAngle, best, gain, 1.5f);
}

std::vector<Vec3> MarblePlanner::AttachedCentres(const VoxelObjectComponent& creature,
                                                std::unordered_map<const GameObject*, Handle<MeshCollider>>* shapes) {
  std::vector<Vec3> centres;
  centres.reserve(creature.GetVoxels().size());
  VoxelCentres centre(shapes);
  for (const auto& [id, voxel] : creature.GetVoxels()) {
    if (!voxel || !voxel->ActiveInHierarchy() || voxel->IsDestroying()) continue;
    centres.push_back(centre.Of(*voxel));
  }
  return centres;
}

std::optional<Vec3> MarblePlanner::MostWhole(const VoxelObjectComponent& creature) { return MostWhole(AttachedCentres(creature)); }

const std::vector<Vec3>& MarblePlanner::KeptCentres(const VoxelObjectComponent& creature) {
  // Every voxel it loses lowers its health, and its standing voxels move only with its root.
  const Mat4& root = creature.GetTransform().LocalToWorldMatrix();
  if (_centresOf.Get() != &creature || _centresHealth != creature.GetHealth() || _centresCount != creature.GetVoxels().size() ||
      _centresRoot != root) {
    if (_centresOf.Get() != &creature) _shapes.clear();
    _centresOf = Handle<VoxelObjectComponent>(const_cast<VoxelObjectComponent*>(&creature));
    _centresHealth = creature.GetHealth();
    _centresCount = creature.GetVoxels().size();
    _centresRoot = root;
    _centres = AttachedCentres(creature, &_shapes);
  }
  return _centres;
}

std::optional<Vec3> MarblePlanner::MostWhole(const std::vector<Vec3>& centres) {
  // Count the voxels in blocks: the fullest block is where a hit breaks the most.
  std::map<std::tuple<int, int, int>, std::pair<int, Vec3>> blocks;
  for (const Vec3& c : centres) {
    auto& [count, sum] = blocks[{static_cast<int>(std::floor(c.x / kBlock)), static_cast<int>(std::floor(c.y / kBlock)),
                                 static_cast<int>(std::floor(c.z / kBlock))}];
    ++count;
    sum += c;
  }
  int best = 0;
  Vec3 at(0.0f);
  for (const auto& [key, entry] : blocks) {
    if (entry.first > best) {
      best = entry.first;
      at = entry.second / static_cast<float>(entry.first);
    }
  }
  if (best == 0) return std::nullopt;
  return at;
}

std::optional<Vec3> MarblePlanner::VisibleVoxelNear(const VoxelObjectComponent& creature, Vec3 target, const Camera& cam,
                                                     LayerMask voxels) {
  return VisibleVoxelNear(AttachedCentres(creature), target, cam, voxels);
}

std::optional<Vec3> MarblePlanner::VisibleVoxelNear(const std::vector<Vec3>& centres, Vec3 target, const Camera& cam, LayerMask voxels) {
  // The middle of a block may be a gap between voxels: touch the nearest voxels the camera
  // sees, as a finger would touch the creature's body there.
  std::vector<std::pair<float, Vec3>> near;
  near.reserve(centres.size());
  for (const Vec3& c : centres) near.emplace_back(glm::distance(c, target), c);
  std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const Vec3 eye = cam.GetTransform().Position();
  for (size_t i = 0; i < near.size() && i < 64; ++i) {
    const Vec3 d = near[i].second - eye;
    if (glm::length(d) < 1e-3f) continue;
    if (Physics::Raycast(eye, glm::normalize(d), kAimRay, voxels)) return near[i].second;
  }
  return std::nullopt;
}

void MarblePlanner::Shoot(World& world, BotFinger& finger, CannonController& cannon) {
  InputState& input = world.GetInput();
  const double now = world.GetClock().TimeSinceStart;
  if (_cannon.Get() != &cannon) {
    _cannon = &cannon;
    _activeSince = now;
    _heldFrames = -1;
    _lastShot = -1.0;
  }
  // The finger that steered the ball lifts first: a touch begun on the track is no aim.
  finger.Lift(input);
  if (cannon.EndOfLevel() || cannon.Balls().empty() || now - _activeSince < SettleTime) return;
  const Camera* cam = Camera::Main();
  if (!cam) return;
  if (_heldFrames < 0) {
    if (_lastShot >= 0.0 && now - _lastShot < ShotInterval) return;
    const VoxelObjectComponent* creature = cannon.Creature();
    static const std::vector<Vec3> kNone;
    const std::vector<Vec3>& centres = creature ? KeptCentres(*creature) : kNone;
    const std::optional<Vec3> target = MostWhole(centres);
    if (!target) return;
    const std::optional<Vec3> spot = VisibleVoxelNear(centres, *target, *cam, cannon.VoxelLayer);
    if (!spot) return;
    _aimAt = *spot;
    input.PointerDown(Vec2(cam->WorldToScreenPoint(_aimAt)));
    _heldFrames = 0;
    return;
  }
  const Vec2 pixels(cam->WorldToScreenPoint(_aimAt));
  if (++_heldFrames < HoldFrames) {
    input.PointerMove(pixels);
    return;
  }
  input.PointerUp(pixels);
  _heldFrames = -1;
  _lastShot = now;
}

bool MarblePlanner::Drive(World& world, BotFinger& finger) {
  const MarbleController* player = MarbleController::Instance().Get();
  if (!player) {
    _track = {};
    return false;
  }
  if (!_track) LearnLevel(world);
  const GameManager* gm = GameManager::Instance().Get();
  const GameStateEnum state = gm ? gm->GetState() : GameStateEnum::Menu;
  const ComponentIndex* index = world.FindService<ComponentIndex>();
  CannonController* cannon = index ? index->FindFirst<CannonController>() : nullptr;
  if (state == GameStateEnum::Shooting && cannon) {
    Shoot(world, finger, *cannon);
  } else if (state == GameStateEnum::Playing && _track) {
    Steer(world, finger);
  } else {
    finger.Lift(world.GetInput());
  }
  return true;
}

}  // namespace tb
