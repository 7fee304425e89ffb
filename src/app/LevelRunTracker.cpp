#include "app/LevelRunTracker.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/cube/CubeController.h"
#include "game/marble/MarbleController.h"
#include "game/skate/SkateTubeController.h"
#include "game/spline_skater/PlayerController2.h"
#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tb {

namespace {

/// Points that stand for the rider's body and the radius around them: a capsule is its axis
/// with its radius, a sphere its centre, a box its centre and corners.
struct BodyPoints {
  std::vector<Vec3> Points;
  float Radius = 0.0f;
};

BodyPoints PointsOf(const Collider& body) {
  const Transform& t = body.GetTransform();
  const Vec3 scale = glm::abs(t.LossyScale());
  const float maxScale = std::max({scale.x, scale.y, scale.z});
  BodyPoints out;
  if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(&body)) {
    const int axis = static_cast<int>(capsule->Direction());
    Vec3 along(0.0f);
    along[axis] = std::max(0.0f, 0.5f * capsule->Height() - capsule->Radius());
    for (int i = 0; i <= 4; ++i) out.Points.push_back(t.TransformPoint(capsule->Center() + along * (static_cast<float>(i) / 2.0f - 1.0f)));
    out.Radius = capsule->Radius() * maxScale;
  } else if (const auto* sphere = dynamic_cast<const SphereCollider*>(&body)) {
    out.Points.push_back(t.TransformPoint(sphere->Center()));
    out.Radius = sphere->Radius() * maxScale;
  } else if (const auto* box = dynamic_cast<const BoxCollider*>(&body)) {
    const Vec3 half = 0.5f * box->Size();
    out.Points.push_back(t.TransformPoint(box->Center()));
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
      out.Points.push_back(t.TransformPoint(box->Center() + sign * half));
    }
  } else {
    out.Points.push_back(body.GetBounds().Center);
  }
  return out;
}

/// The colliders of the player's body: those of his rigid body (his own shape, his board, his
/// model), or his own collider when he has no body. A ragdoll waits inactive and is left out.
std::vector<Handle<Collider>> BodyOf(GameObject& rider) {
  std::vector<Handle<Collider>> out;
  const Rigidbody* body = rider.GetComponent<Rigidbody>();
  for (Collider* c : rider.GetComponentsInChildren<Collider>()) {
    if (body ? c->AttachedRigidbody() == body : &c->GetGameObject() == &rider) out.emplace_back(c);
  }
  return out;
}

void CollectFailVolumes(GameObject& o, std::vector<Handle<Collider>>& out) {
  if (o.CompareTag(R::Tag::Fail)) {
    if (Collider* c = o.GetComponent<Collider>()) out.emplace_back(c);
  }
  for (const Transform* child : o.GetTransform().Children()) CollectFailVolumes(child->GetGameObject(), out);
}

}  // namespace

LevelRunTracker::LevelRunTracker(World& world) : _world(world) {
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &LevelRunTracker::OnLevelLoaded);
}

LevelRunTracker::~LevelRunTracker() { MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &LevelRunTracker::OnLevelLoaded); }

void LevelRunTracker::OnLevelLoaded(GameEvents::LevelLoaded e) {
  _rider = {};
  _body.clear();
  _board = {};
  _failVolumes.clear();
  _volumeFrames.clear();
  const LevelComponent* level = e.LevelComponent.Get();
  if (!level) return;
  GameObject& root = level->GetGameObject();
  // One walk of the level when it is made: the volumes never move, only go.
  CollectFailVolumes(root, _failVolumes);
  if (auto* p = root.GetComponentInChildren<SkateTubeController>()) {
    _rider = &p->GetGameObject();
    if (p->SkateBoard) _board = p->SkateBoard.Get();
  } else if (auto* s = root.GetComponentInChildren<PlayerController2>()) {
    _rider = &s->GetGameObject();
    if (s->SkateBoard) _board = s->SkateBoard.Get();
  } else if (auto* c = root.GetComponentInChildren<CubeController>()) {
    _rider = &c->GetGameObject();
  } else if (auto* m = root.GetComponentInChildren<MarbleController>()) {
    _rider = &m->GetGameObject();
  }
  if (GameObject* rider = _rider.Get()) _body = BodyOf(*rider);
}

namespace {

using BoxFrame = LevelRunTracker::BoxFrame;

BoxFrame FrameOf(const BoxCollider& box) {
  const Transform& t = box.GetTransform();
  BoxFrame f;
  f.Centre = t.TransformPoint(box.Center());
  for (int axis = 0; axis < 3; ++axis) {
    Vec3 unit(0.0f);
    unit[axis] = 0.5f * box.Size()[axis];
    const Vec3 halfAxis = t.TransformVector(unit);  // the box's scale and turn
    const float half = glm::length(halfAxis);
    if (half < 1e-6f) continue;
    f.Used[static_cast<size_t>(axis)] = true;
    f.Dir[static_cast<size_t>(axis)] = halfAxis / half;
    f.Half[static_cast<size_t>(axis)] = half;
    f.Reach += half;
  }
  return f;
}

float DistanceFrom(const BoxFrame& f, Vec3 point) {
  const Vec3 d = point - f.Centre;
  Vec3 outside(0.0f);
  for (size_t axis = 0; axis < 3; ++axis) {
    if (!f.Used[axis]) continue;
    const float along = glm::dot(d, f.Dir[axis]);
    outside += f.Dir[axis] * (along - std::clamp(along, -f.Half[axis], f.Half[axis]));
  }
  return glm::length(outside);
}

float DistanceFrom(const Bounds& b, Vec3 point) { return glm::length(glm::max(glm::abs(point - b.Center) - b.Extents, Vec3(0.0f))); }

}  // namespace

float LevelRunTracker::DistanceToBox(const Collider& collider, Vec3 point) {
  const auto* box = dynamic_cast<const BoxCollider*>(&collider);
  // Another shape: its bounds are near enough for a margin.
  return box ? DistanceFrom(FrameOf(*box), point) : DistanceFrom(collider.GetBounds(), point);
}

void LevelRunTracker::Sample() {
  const GameManager* game = GameManager::Instance().Get();
  const GameObject* rider = _rider.Get();
  // The frame in which play stopped counts too: a touch that ends the run stops it there.
  const bool playing = game && game->GetState() == GameStateEnum::Playing;
  const bool measure = playing || _wasPlaying;
  _wasPlaying = playing;
  if (!measure || !rider || !rider->ActiveInHierarchy()) return;
  // A touch is the closest call there can be: no later one replaces it.
  if (_closest && _closest->Margin <= 0.0f) return;
  std::vector<BodyPoints> parts;
  for (const Handle<Collider>& h : _body) {
    const Collider* c = h.Get();
    if (c && c->Enabled() && c->GetGameObject().ActiveInHierarchy()) parts.push_back(PointsOf(*c));
  }
  if (parts.empty()) return;
  _volumeFrames.resize(_failVolumes.size());
  for (size_t v = 0; v < _failVolumes.size(); ++v) {
    const Collider* volume = _failVolumes[v].Get();
    if (!volume || !volume->GetGameObject().ActiveInHierarchy() || !volume->Enabled()) continue;
    const auto* box = dynamic_cast<const BoxCollider*>(volume);
    BoxFrame frame;
    Bounds bounds;
    Vec3 centre(0.0f);
    float reach = 0.0f;
    if (box) {
      // The volumes stand still: a box's frame is worked out again only when it moved or
      // was resized.
      KeptFrame& kept = _volumeFrames[v];
      const uint64_t pose = box->GetTransform().ChangeVersion();
      if (!kept.Known || kept.Pose != pose || kept.Center != box->Center() || kept.Size != box->Size()) {
        kept = {true, pose, box->Center(), box->Size(), FrameOf(*box)};
      }
      frame = kept.Frame;
      centre = frame.Centre;
      reach = frame.Reach;
    } else {
      bounds = volume->GetBounds();
      centre = bounds.Center;
      reach = glm::length(bounds.Extents);
    }
    // Far volumes cannot beat the closest call so far: every point is at least its distance
    // from the centre less the box's reach away (with room for rounding).
    if (_closest) {
      float least = INFINITY;
      for (const BodyPoints& part : parts) {
        for (Vec3 p : part.Points) least = std::min(least, glm::length(p - centre) - reach - part.Radius);
      }
      if (least - 1e-3f >= _closest->Margin) continue;
    }
    float margin = INFINITY;
    for (const BodyPoints& part : parts) {
      for (Vec3 p : part.Points) margin = std::min(margin, (box ? DistanceFrom(frame, p) : DistanceFrom(bounds, p)) - part.Radius);
    }
    margin = std::max(0.0f, margin);
    if (!_closest || margin < _closest->Margin) {
      _closest = CloseCall{margin, volume->GetGameObject().Name(), _world.GetClock().TimeSinceStart};
    }
  }
}

std::optional<int> LevelRunTracker::Number() const {
  const GameObject* rider = _rider.Get();
  if (!rider) return std::nullopt;
  if (const auto* p = rider->GetComponent<SkateTubeController>()) {
    if (p->Use2048) return 1 << std::clamp(p->GetNumber(), 0, 30);
    if (p->UseSkaterSize) return p->GetNumber();
    return std::nullopt;
  }
  if (const auto* c = rider->GetComponent<CubeController>()) return c->GetNumber();
  return std::nullopt;
}

std::optional<float> LevelRunTracker::Board() const {
  const Transform* board = _board.Get();
  if (!board) return std::nullopt;
  return board->LocalScale().z;
}

}  // namespace tb
