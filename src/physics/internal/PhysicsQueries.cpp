// Ray casts, sphere casts and sphere overlaps against the physics world, with layer masks
// and the choice of whether triggers count.

#include "engine/GameObject.h"
#include "physics/Rigidbody.h"
#include "physics/internal/BulletMath.h"
#include "physics/internal/PhysicsScene.h"
#include "physics/internal/SceneHelpers.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tb::detail {

namespace {

// Rays longer than this are cut to it: the world is far smaller, and float precision along
// the ray must stay useful.
constexpr float kLongestRay = 100000.0f;

// What every query asks of a collision object and of the collider it hit.
struct QueryFilter {
  uint32_t Mask = 0;
  bool Triggers = true;

  bool Wants(const btBroadphaseProxy* proxy) const {
    // Most objects are told apart by their broadphase group alone (one layer, solid or
    // trigger), without a visit to the object: a query meets thousands of voxels' bounds.
    const int group = proxy->m_collisionFilterGroup;
    if (!(group & kGroupQuerySpecial)) {
      if ((group & kGroupTrigger) && !Triggers) return false;
      return ((Mask >> (group & kGroupLayerBits)) & 1u) != 0;
    }
    const ActorInfo* info = PhysicsScene::InfoOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!info || (info->NoSolid && !info->Trigger)) return false;
    if (info->Trigger && !Triggers) return false;
    return (info->LayerBits & Mask) != 0;
  }
  /// The collider behind a hit on `object`'s part `index`, if it counts.
  ColliderSlot* Accept(const btCollisionObject* object, int index) const {
    const ActorInfo* info = PhysicsScene::InfoOf(object);
    if (!info) return nullptr;
    ColliderSlot* c = PhysicsScene::ColliderOf(*info, index);
    if (!c || !PhysicsScene::Usable(*c)) return nullptr;
    if (c->Trigger && !Triggers) return nullptr;
    return LayerMask(Mask).Contains(c->Object->Layer()) ? c : nullptr;
  }
};

// For a hit on a compound Bullet names the child in the triangle index; on a triangle mesh it
// names the triangle.
int PartOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : 0; }

// What a closest-hit query keeps of the collider it accepts: the collider, and the triangle on
// a triangle mesh (-1 elsewhere).
struct AcceptedHit {
  explicit AcceptedHit(QueryFilter filter) : Filter(filter) {}
  /// Takes the hit on `object`'s part when the filter lets it count.
  bool Take(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info) {
    const int part = PartOf(info);
    ColliderSlot* c = Filter.Accept(object, part);
    if (!c) return false;
    Hit = c;
    Triangle = c->Shape.Concave() ? part : -1;
    return true;
  }
  QueryFilter Filter;
  ColliderSlot* Hit = nullptr;
  int Triangle = -1;
};

struct ClosestRay final : btCollisionWorld::ClosestRayResultCallback, AcceptedHit {
  ClosestRay(const btVector3& from, const btVector3& to, QueryFilter filter)
      : ClosestRayResultCallback(from, to), AcceptedHit(filter) {
    m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Filter.Wants(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (!Take(r.m_collisionObject, r.m_localShapeInfo)) return m_closestHitFraction;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

struct AllRays final : btCollisionWorld::RayResultCallback {
  struct Found {
    ColliderSlot* Collider;
    float Fraction;
    btVector3 Normal;
    int Triangle;
  };
  explicit AllRays(QueryFilter filter) : Filter(filter) { m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces; }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Filter.Wants(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const int part = PartOf(r.m_localShapeInfo);
    ColliderSlot* c = Filter.Accept(r.m_collisionObject, part);
    if (!c) return m_closestHitFraction;
    const btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Hits.push_back({c, r.m_hitFraction, normal, c->Shape.Concave() ? part : -1});
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;  // keep looking: every hit is wanted
  }
  QueryFilter Filter;
  std::vector<Found> Hits;
};

struct ClosestSweep final : btCollisionWorld::ClosestConvexResultCallback, AcceptedHit {
  ClosestSweep(const btVector3& from, const btVector3& to, QueryFilter filter)
      : ClosestConvexResultCallback(from, to), AcceptedHit(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Filter.Wants(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    if (!Take(r.m_hitCollisionObject, r.m_localShapeInfo)) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

struct Overlaps final : btCollisionWorld::ContactResultCallback {
  Overlaps(const btCollisionObject& query, QueryFilter filter) : Query(query), Filter(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Filter.Wants(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (cp.getDistance() > 0.0f) return 0.0f;
    const bool firstIsQuery = w0->getCollisionObject() == &Query;
    ColliderSlot* c = Filter.Accept(firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject(),
                                    firstIsQuery ? index1 : index0);
    if (c && (Found.empty() || Found.back() != c)) Found.push_back(c);
    return 0.0f;
  }
  const btCollisionObject& Query;
  QueryFilter Filter;
  std::vector<ColliderSlot*> Found;  // repeats possible: sorted and made unique at the end
};

// The texture coordinate at `point` on mesh triangle `triangle` of the collider's mesh.
Vec2 TextureCoordAt(const ColliderSlot& c, int triangle, Vec3 point) {
  const TriangleMesh* tm = c.Shape.Triangles.get();
  if (!tm || triangle < 0 || static_cast<size_t>(triangle) >= tm->SourceTriangle.size()) return Vec2(0.0f);
  const ColliderGeometry g = c.Component->Geometry();
  const MeshData* mesh = g.Mesh;
  if (!mesh || mesh->UVs.size() != mesh->Positions.size()) return Vec2(0.0f);
  const size_t source = static_cast<size_t>(tm->SourceTriangle[static_cast<size_t>(triangle)]);
  if (3 * source + 2 >= mesh->Indices.size()) return Vec2(0.0f);
  const uint32_t i0 = mesh->Indices[3 * source], i1 = mesh->Indices[3 * source + 1], i2 = mesh->Indices[3 * source + 2];
  if (i0 >= mesh->UVs.size() || i1 >= mesh->UVs.size() || i2 >= mesh->UVs.size()) return Vec2(0.0f);
  // Barycentric coordinates of the hit in the mesh's own space.
  const Vec3 p = c.Xf->InverseTransformPoint(point);
  const Vec3 a = mesh->Positions[i0], b = mesh->Positions[i1], d = mesh->Positions[i2];
  const Vec3 v0 = b - a, v1 = d - a, v2 = p - a;
  const float d00 = glm::dot(v0, v0), d01 = glm::dot(v0, v1), d11 = glm::dot(v1, v1);
  const float d20 = glm::dot(v2, v0), d21 = glm::dot(v2, v1);
  const float denom = d00 * d11 - d01 * d01;
  if (std::fabs(denom) < 1e-20f) return mesh->UVs[i0];
  const float v = (d11 * d20 - d01 * d21) / denom;
  const float w = (d00 * d21 - d01 * d20) / denom;
  const float u = 1.0f - v - w;
  return mesh->UVs[i0] * u + mesh->UVs[i1] * v + mesh->UVs[i2] * w;
}

RaycastHit MakeHit(const ColliderSlot& c, Vec3 point, Vec3 normal, float distance, int triangle) {
  RaycastHit hit;
  hit.Point = point;
  hit.Normal = SafeNormalize(normal);
  hit.Distance = distance;
  hit.Collider = c.Component;
  hit.Rigidbody = c.Attached ? c.Attached->Component : nullptr;
  hit.Object = c.Object;
  hit.TriangleIndex = -1;
  if (triangle >= 0 && c.Shape.Triangles) {
    const auto t = static_cast<size_t>(triangle);
    if (t < c.Shape.Triangles->SourceTriangle.size()) hit.TriangleIndex = c.Shape.Triangles->SourceTriangle[t];
    hit.TextureCoord = TextureCoordAt(c, triangle, point);
  }
  return hit;
}

}  // namespace

std::optional<RaycastHit> PhysicsScene::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                QueryTriggerInteraction triggers) {
  FlushPending();
  const float length = glm::length(direction);
  if (!(length > 1e-12f) || !(maxDistance > 0.0f)) return std::nullopt;
  const Vec3 d = direction / length;
  const float reach = std::min(maxDistance, kLongestRay);
  const btVector3 from = ToBt(origin), to = ToBt(origin + d * reach);
  ClosestRay ray(from, to, {mask.Value, HitsTriggers(triggers)});
  _dynamics->rayTest(from, to, ray);
  if (!ray.hasHit() || !ray.Hit) return std::nullopt;
  return MakeHit(*ray.Hit, ToVec(ray.m_hitPointWorld), ToVec(ray.m_hitNormalWorld), ray.m_closestHitFraction * reach,
                 ray.Triangle);
}

std::vector<RaycastHit> PhysicsScene::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                 QueryTriggerInteraction triggers) {
  FlushPending();
  std::vector<RaycastHit> out;
  const float length = glm::length(direction);
  if (!(length > 1e-12f) || !(maxDistance > 0.0f)) return out;
  const Vec3 d = direction / length;
  const float reach = std::min(maxDistance, kLongestRay);
  const btVector3 from = ToBt(origin), to = ToBt(origin + d * reach);
  AllRays rays({mask.Value, HitsTriggers(triggers)});
  _dynamics->rayTest(from, to, rays);
  // Nearest first, one hit per collider (a mesh can be crossed at several triangles).
  std::stable_sort(rays.Hits.begin(), rays.Hits.end(), [](const auto& x, const auto& y) { return x.Fraction < y.Fraction; });
  std::set<const ColliderSlot*> seen;
  for (const auto& h : rays.Hits) {
    if (!seen.insert(h.Collider).second) continue;
    const Vec3 point = origin + d * (h.Fraction * reach);
    out.push_back(MakeHit(*h.Collider, point, ToVec(h.Normal), h.Fraction * reach, h.Triangle));
  }
  return out;
}

std::optional<RaycastHit> PhysicsScene::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                   LayerMask mask, QueryTriggerInteraction triggers) {
  if (!(radius > 0.0f)) return Raycast(origin, direction, maxDistance, mask, triggers);
  FlushPending();
  const float length = glm::length(direction);
  if (!(length > 1e-12f) || !(maxDistance > 0.0f)) return std::nullopt;
  const Vec3 d = direction / length;
  const float reach = std::min(maxDistance, kLongestRay);
  const btVector3 from = ToBt(origin), to = ToBt(origin + d * reach);
  btSphereShape sphere(radius);
  ClosestSweep sweep(from, to, {mask.Value, HitsTriggers(triggers)});
  _dynamics->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                             btTransform(btQuaternion::getIdentity(), to), sweep, 0.0f);
  if (!sweep.hasHit() || !sweep.Hit) return std::nullopt;
  return MakeHit(*sweep.Hit, ToVec(sweep.m_hitPointWorld), ToVec(sweep.m_hitNormalWorld),
                 sweep.m_closestHitFraction * reach, sweep.Triangle);
}

std::vector<Collider*> PhysicsScene::OverlapSphere(Vec3 centre, float radius, LayerMask mask,
                                                   QueryTriggerInteraction triggers) {
  FlushPending();
  std::vector<Collider*> out;
  if (!(radius >= 0.0f)) return out;
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
  Overlaps overlaps(query, {mask.Value, HitsTriggers(triggers)});
  _dynamics->contactTest(&query, overlaps);
  std::vector<ColliderSlot*>& found = overlaps.Found;
  std::sort(found.begin(), found.end(), [](const ColliderSlot* x, const ColliderSlot* y) { return x->Serial < y->Serial; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  out.reserve(found.size());
  for (ColliderSlot* c : found) out.push_back(c->Component);
  return out;
}

}  // namespace tb::detail
