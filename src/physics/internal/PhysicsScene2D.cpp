/*
 * Keeps one static Box2D body for each active 2D collider and answers raycasts against them.
 * Registering or changing a collider only updates its slot; the bodies are made, moved and
 * destroyed in Sync, which Raycast runs first so that it sees the current transforms. A body
 * carries the object's position and rotation, while scale is baked into its shapes, so a change of
 * scale means a rebuild. Fixtures point back at their slot, so a slot must stay at one address for
 * as long as its body exists.
 */
#include "physics/internal/PhysicsScene2D.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "physics/Collider2D.h"

#include <algorithm>
#include <cmath>

namespace tb::detail {

namespace {
// Rays longer than this are cut to it (Box2D needs a finite segment).
constexpr float kLongestRay = 100000.0f;
// Box2D refuses outline points closer than its linear slop.
constexpr float kMinPointGap = 2.0f * b2_linearSlop;

b2Vec2 ToB2(Vec2 v) { return b2Vec2(v.x, v.y); }

// The outline's points in the body's frame: scaled, without points too close to the previous
// one (and, for a closed outline, to the first).
std::vector<b2Vec2> CleanPoints(const std::vector<Vec2>& points, Vec2 offset, Vec2 scale, bool closed) {
  std::vector<b2Vec2> out;
  for (const Vec2& p : points) {
    const Vec2 q = (p + offset) * scale;
    // The gap is measured from the last point kept, not the last one read: of points at 0, 0.6 and
    // 1.2 gaps along a line, the second is dropped and the third stays.
    if (!out.empty() && glm::length(Vec2(out.back().x, out.back().y) - q) < kMinPointGap) continue;
    out.push_back(ToB2(q));
  }
  if (closed) {
    // The loop closes itself, so an outline that repeats its first point at the end would get an
    // edge of no length.
    while (out.size() > 1 && glm::length(Vec2(out.back().x - out.front().x, out.back().y - out.front().y)) < kMinPointGap) {
      out.pop_back();
    }
  }
  return out;
}

// Box2D reports fixtures in no order of distance. Returning -1 skips a fixture and leaves the ray
// as it was; returning the fraction cuts the ray there, so a later report can only be nearer and
// the last one stored is the closest.
struct ClosestFixture final : b2RayCastCallback {
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    auto* slot = reinterpret_cast<Collider2DSlot*>(fixture->GetUserData().pointer);
    if (!slot || !slot->Component) return -1.0f;
    if (fixture->IsSensor() && !Triggers) return -1.0f;
    if (!Mask.Contains(slot->Object->Layer())) return -1.0f;
    Hit = slot;
    Point = Vec2(point.x, point.y);
    Normal = Vec2(normal.x, normal.y);
    Fraction = fraction;
    return fraction;
  }
  LayerMask Mask;
  bool Triggers = true;
  Collider2DSlot* Hit = nullptr;
  Vec2 Point{0.0f}, Normal{0.0f};
  float Fraction = 1.0f;
};
}  // namespace

PhysicsScene2D::PhysicsScene2D() : _world(b2Vec2(0.0f, -9.81f)) {}

// Components may outlive the scene; with their slot cleared, a later Unregister has nothing to do.
PhysicsScene2D::~PhysicsScene2D() {
  for (auto& s : _slots) {
    if (s->Component) s->Component->_slot = nullptr;
  }
}

void PhysicsScene2D::Register(Collider2D& collider) {
  if (collider._slot) return;
  auto slot = std::make_unique<Collider2DSlot>();
  slot->Component = &collider;
  slot->Object = &collider.GetGameObject();
  slot->Xf = &collider.GetTransform();
  collider._slot = slot.get();
  _slots.push_back(std::move(slot));
}

void PhysicsScene2D::Unregister(Collider2D& collider) {
  Collider2DSlot* slot = collider._slot;
  if (!slot) return;
  collider._slot = nullptr;
  // The body goes before its slot, since its fixtures hold the slot's address.
  if (slot->Body) _world.DestroyBody(slot->Body);
  _slots.erase(std::remove_if(_slots.begin(), _slots.end(), [&](const auto& s) { return s.get() == slot; }), _slots.end());
}

void PhysicsScene2D::Changed(Collider2D& collider) {
  if (collider._slot) collider._slot->Dirty = true;
}

void PhysicsScene2D::Sync() {
  for (auto& up : _slots) {
    Collider2DSlot& s = *up;
    const bool active = s.Object->ActiveInHierarchy() && s.Component->Enabled() && !s.Component->IsDestroying();
    if (active != s.Active) {
      s.Active = active;
      s.Dirty = true;
    }
    // An inactive collider has no body, so rays can't meet it; on its return the missing body
    // forces a rebuild.
    if (!s.Active) {
      if (s.Body) {
        _world.DestroyBody(s.Body);
        s.Body = nullptr;
      }
      continue;
    }
    const bool moved = s.Xf->ChangeVersion() != s.SeenVersion;
    // Read, so that the transform's next change renews its version.
    s.Xf->LocalToWorldMatrix();
    s.SeenVersion = s.Xf->ChangeVersion();
    if (moved && Vec2(s.Xf->LossyScale()) != s.BuiltScale) s.Dirty = true;
    if (s.Dirty || !s.Body) {
      Rebuild(s);
    } else if (moved) {
      Place(s);
    }
  }
}

void PhysicsScene2D::Place(Collider2DSlot& s) {
  const Vec3 p = s.Xf->Position();
  const Vec3 right = s.Xf->Right();
  // The angle is that of the object's right axis in the XY plane: right = (0, 1) gives a quarter
  // turn.
  s.Body->SetTransform(b2Vec2(p.x, p.y), std::atan2(right.y, right.x));
}

void PhysicsScene2D::Rebuild(Collider2DSlot& s) {
  s.Dirty = false;
  if (s.Body) _world.DestroyBody(s.Body);
  b2BodyDef def;
  def.type = b2_staticBody;
  s.Body = _world.CreateBody(&def);
  Place(s);
  const Vec2 scale = Vec2(s.Xf->LossyScale());
  s.BuiltScale = scale;
  // Sizes take the scale without its sign, offsets with it: scale (-2, 1), size (1, 1) and offset
  // (1, 0) give half extents (1, 0.5) centred at (-2, 0).
  const Vec2 size = glm::abs(scale);
  const Collider2DGeometry g = s.Component->Geometry();
  b2FixtureDef fixture;
  fixture.isSensor = s.Component->IsTrigger();
  fixture.userData.pointer = reinterpret_cast<uintptr_t>(&s);
  auto add = [&](const b2Shape& shape) {
    // CreateFixture clones the shape, so callers may pass locals and the one definition serves
    // every fixture.
    fixture.shape = &shape;
    s.Body->CreateFixture(&fixture);
  };
  switch (g.Type) {
    case Collider2DGeometry::Kind::Box: {
      const Vec2 half = glm::max(g.Size * size * 0.5f, Vec2(kMinPointGap));
      b2PolygonShape box;
      box.SetAsBox(half.x, half.y, ToB2(g.Offset * scale), 0.0f);
      add(box);
      break;
    }
    case Collider2DGeometry::Kind::Circle: {
      b2CircleShape circle;
      // A circle can't stretch, so the larger axis wins: radius 0.5 under scale (2, 3) becomes
      // 1.5.
      circle.m_radius = std::max(g.Radius * std::max(size.x, size.y), kMinPointGap);
      circle.m_p = ToB2(g.Offset * scale);
      add(circle);
      break;
    }
    case Collider2DGeometry::Kind::Polygon: {
      std::vector<b2Vec2> points = CleanPoints(g.Points, g.Offset, scale, true);
      // With too few points the body stays without fixtures and is no longer dirty, so the error
      // isn't logged again at every sync.
      if (points.size() < 3) {
        Log::Error("PolygonCollider2D on {0} needs at least three distinct points; it has {1}", s.Object->Name(), points.size());
        break;
      }
      // Box2D's outline faces outward only when it runs counter-clockwise.
      float area = 0.0f;
      // Sums twice the signed area, negative when clockwise: (0,0), (0,1), (1,1) gives -1 and is
      // reversed. A mirroring scale also flips the order, hence the test on scaled points.
      for (size_t i = 0; i < points.size(); ++i) {
        const b2Vec2& a = points[i];
        const b2Vec2& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
      }
      if (area < 0.0f) std::reverse(points.begin(), points.end());
      b2ChainShape chain;
      chain.CreateLoop(points.data(), static_cast<int32>(points.size()));
      add(chain);
      break;
    }
    case Collider2DGeometry::Kind::Edge: {
      const std::vector<b2Vec2> points = CleanPoints(g.Points, g.Offset, scale, false);
      if (points.size() < 2) {
        Log::Error("EdgeCollider2D on {0} needs at least two distinct points; it has {1}", s.Object->Name(), points.size());
        break;
      }
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        b2EdgeShape edge;
        edge.SetTwoSided(points[i], points[i + 1]);
        add(edge);
      }
      break;
    }
  }
}

std::optional<RaycastHit2D> PhysicsScene2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
  Sync();
  const float length = glm::length(direction);
  // Written as negated comparisons so that NaN is turned away along with zero and negative values.
  if (!(length > 1e-12f) || !(distance > 0.0f)) return std::nullopt;
  const float reach = std::min(distance, kLongestRay);
  const Vec2 end = origin + direction / length * reach;
  ClosestFixture callback;
  callback.Mask = mask;
  callback.Triggers = _queriesHitTriggers;
  _world.RayCast(&callback, ToB2(origin), ToB2(end));
  if (!callback.Hit) return std::nullopt;
  RaycastHit2D hit;
  hit.Point = callback.Point;
  hit.Normal = callback.Normal;
  hit.Fraction = callback.Fraction;
  // The fraction is of the shortened ray, not of the distance asked for: 0.25 of a reach of 10 is
  // 2.5.
  hit.Distance = callback.Fraction * reach;
  hit.Collider = callback.Hit->Component;
  hit.Object = callback.Hit->Object;
  return hit;
}

}  // namespace tb::detail
