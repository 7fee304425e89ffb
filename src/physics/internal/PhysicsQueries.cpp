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

// A mesh that collides as its box keeps its triangles for the queries: a ray that met the box
// is followed through the mesh's own triangles, in the mesh's space, for the triangle it meets
// and the exact point (front faces only, as on any triangle mesh collider).
bool AsMeshBox(const ColliderSlot& c) { return c.Shape.MeshBox && c.Shape.Triangles && c.Shape.Triangles->Shape; }

// The world pose of the collider's shape on `object` (a compound's child sits in its body).
btTransform ShapeFrame(const ColliderSlot& c, const btCollisionObject& object) {
  btTransform frame = object.getWorldTransform();
  if (c.Role == ColliderRole::Child && c.Attached && c.Attached->Compound && c.ChildIndex >= 0 &&
      c.ChildIndex < c.Attached->Compound->getNumChildShapes()) {
    frame = frame * c.Attached->Compound->getChildTransform(c.ChildIndex);
  }
  return frame;
}

// From the shape's space to the mesh's: the shape is the mesh scaled by the object's size.
btVector3 MeshScaleInverse(const ColliderSlot& c) {
  const Vec3 s = glm::max(glm::abs(c.BuiltScale), Vec3(1e-4f));
  return btVector3(1.0f / s.x, 1.0f / s.y, 1.0f / s.z);
}

struct NearestFrontTriangle final : btTriangleRaycastCallback {
  NearestFrontTriangle(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
  btScalar reportHit(const btVector3& normal, btScalar fraction, int /*part*/, int triangle) override {
    if (fraction < Fraction) {
      Fraction = fraction;
      Normal = normal;
      Triangle = triangle;
    }
    return fraction;
  }
  float Fraction = 1.0f;
  btVector3 Normal{0.0f, 0.0f, 0.0f};
  int Triangle = -1;
};

struct MeshRayHit {
  float Fraction;
  btVector3 Normal;  // in the world
  int Triangle;      // kept triangle of the collider's mesh
};

// The ray from `from` to `to` (world) through the triangles of a box mesh collider on `object`.
std::optional<MeshRayHit> RayThroughMesh(const ColliderSlot& c, const btCollisionObject& object, const btVector3& from,
                                         const btVector3& to) {
  const btTransform frame = ShapeFrame(c, object);
  const btVector3 inverse = MeshScaleInverse(c);
  // The scale is linear: a fraction along the ray in the mesh's space is the same in the world.
  const btVector3 a = frame.invXform(from) * inverse, b = frame.invXform(to) * inverse;
  NearestFrontTriangle nearest(a, b);
  c.Shape.Triangles->Shape->performRaycast(&nearest, a, b);
  if (nearest.Triangle < 0) return std::nullopt;
  // Normals go back through the inverse transpose of the scale.
  btVector3 normal = frame.getBasis() * (nearest.Normal * inverse);
  if (normal.length2() > 0.0f) normal.normalize();
  return MeshRayHit{nearest.Fraction, normal, nearest.Triangle};
}

float DistanceSquaredToTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  // The nearest point of the triangle: a corner, a point on an edge, or inside.
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return glm::dot(ap, ap);
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return glm::dot(bp, bp);
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return glm::dot(cp, cp);
  auto along = [&](const Vec3& from, const Vec3& edge, float t) {
    const Vec3 q = p - (from + edge * t);
    return glm::dot(q, q);
  };
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return along(a, ab, d1 / (d1 - d3));
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return along(a, ac, d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) return along(b, c - b, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  const Vec3 q = p - (a + ab * (vb * denom) + ac * (vc * denom));
  return glm::dot(q, q);
}

// The triangle of a box mesh collider on `object` that a point on its surface lies on (a sphere
// cast's hit); at an edge, the one facing the hit's normal most.
int TriangleAt(const ColliderSlot& c, const btCollisionObject& object, const btVector3& point, const btVector3& normal) {
  const TriangleMesh& tm = *c.Shape.Triangles;
  const btTransform frame = ShapeFrame(c, object);
  const btVector3 inverse = MeshScaleInverse(c);
  const Vec3 p = ToVec(frame.invXform(point) * inverse);
  const Vec3 n = ToVec(frame.getBasis().transpose() * normal);
  auto vertex = [&](int i) { return Vec3(tm.Vertices[3 * i], tm.Vertices[3 * i + 1], tm.Vertices[3 * i + 2]); };
  int best = -1;
  float bestDistance = 0.0f, bestFacing = 0.0f;
  for (size_t t = 0; t < tm.SourceTriangle.size(); ++t) {
    const Vec3 a = vertex(tm.Indices[3 * t]), b = vertex(tm.Indices[3 * t + 1]), d = vertex(tm.Indices[3 * t + 2]);
    const float distance = std::sqrt(DistanceSquaredToTriangle(p, a, b, d));
    // Bullet's winding: (b - a) x (d - a) points out.
    const float facing = glm::dot(SafeNormalize(glm::cross(b - a, d - a)), n);
    const float tie = 1e-4f * (1.0f + std::fabs(distance));
    if (best < 0 || distance < bestDistance - tie || (distance < bestDistance + tie && facing > bestFacing)) {
      best = static_cast<int>(t);
      bestDistance = distance;
      bestFacing = facing;
    }
  }
  return best;
}

// What a closest-hit query keeps of the collider it accepts: the collider, and the triangle on
// a triangle mesh (-1 elsewhere).
struct AcceptedHit {
  explicit AcceptedHit(QueryFilter filter) : Filter(filter) {}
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
    const int part = PartOf(r.m_localShapeInfo);
    ColliderSlot* c = Filter.Accept(r.m_collisionObject, part);
    if (!c) return m_closestHitFraction;
    int triangle = c->Shape.Concave() ? part : -1;
    if (AsMeshBox(*c)) {
      const std::optional<MeshRayHit> mesh = RayThroughMesh(*c, *r.m_collisionObject, m_rayFromWorld, m_rayToWorld);
      if (!mesh || mesh->Fraction >= m_closestHitFraction) return m_closestHitFraction;  // e.g. from inside
      r.m_hitFraction = mesh->Fraction;
      r.m_hitNormalLocal = mesh->Normal;
      normalInWorldSpace = true;
      triangle = mesh->Triangle;
    }
    Hit = c;
    Triangle = triangle;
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
  AllRays(const btVector3& from, const btVector3& to, QueryFilter filter) : From(from), To(to), Filter(filter) {
    m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Filter.Wants(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const int part = PartOf(r.m_localShapeInfo);
    ColliderSlot* c = Filter.Accept(r.m_collisionObject, part);
    if (!c) return m_closestHitFraction;
    if (AsMeshBox(*c)) {
      const std::optional<MeshRayHit> mesh = RayThroughMesh(*c, *r.m_collisionObject, From, To);
      if (!mesh) return m_closestHitFraction;
      Hits.push_back({c, mesh->Fraction, mesh->Normal, mesh->Triangle});
    } else {
      const btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                                  : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      Hits.push_back({c, r.m_hitFraction, normal, c->Shape.Concave() ? part : -1});
    }
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;  // keep looking: every hit is wanted
  }
  btVector3 From, To;
  QueryFilter Filter;
  std::vector<Found> Hits;
};

struct ClosestSweep final : btCollisionWorld::ClosestConvexResultCallback, AcceptedHit {
  ClosestSweep(const btVector3& from, const btVector3& to, QueryFilter filter)
      : ClosestConvexResultCallback(from, to), AcceptedHit(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Filter.Wants(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const int part = PartOf(r.m_localShapeInfo);
    ColliderSlot* c = Filter.Accept(r.m_hitCollisionObject, part);
    if (!c) return m_closestHitFraction;
    Hit = c;
    Triangle = c->Shape.Concave() ? part : -1;
    const btScalar kept = ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    if (AsMeshBox(*c)) Triangle = TriangleAt(*c, *r.m_hitCollisionObject, m_hitPointWorld, m_hitNormalWorld);
    return kept;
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
  AllRays rays(from, to, {mask.Value, HitsTriggers(triggers)});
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
