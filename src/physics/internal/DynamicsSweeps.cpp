// Fast bodies' sweeps: Bullet's own (its steps before the collisions, for contacts ahead of a
// fast body, and after the solver, to stop it at the first thing in its way), with shortcuts
// that change no result: a triangle of a mesh whose plane, or the side of one of its edges,
// the swept sphere stays well away from is not measured, for its measure could only find no
// touch, nor one that the sphere can reach only further along its way than the nearest hit
// already kept; the others are measured nearest first.

#include "physics/internal/DynamicsWorld.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tb::detail {

namespace {

// Bullet's closest hit of a fast body's sweep: not itself, only what it would pair with and be
// pushed by, and only while moving into the hit (btDiscreteDynamicsWorld's own rules).
struct ClosestNotMe final : DynamicsWorld::NearestSweepHit {
  ClosestNotMe(btCollisionObject* me, const btVector3& from, const btVector3& to, btOverlappingPairCache* pairs, btDispatcher* dispatcher)
      : NearestSweepHit(from, to), Me(me), Pairs(pairs), Dispatcher(dispatcher) {}

  bool Keeps(const btCollisionWorld::LocalConvexResult& r) const override {
    if (r.m_hitCollisionObject == Me) return false;
    if (!r.m_hitCollisionObject->hasContactResponse()) return false;
    const btVector3 relativeVelocity = (m_convexToWorld - m_convexFromWorld) - btVector3(0, 0, 0);
    return r.m_hitNormalLocal.dot(relativeVelocity) < -AllowedPenetration;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == Me) return false;
    if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
    if (Pairs->getOverlapFilterCallback() && !Pairs->needsBroadphaseCollision(proxy, Me->getBroadphaseHandle())) return false;
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!Dispatcher->needsCollision(Me, other)) return false;
    return Dispatcher->needsResponse(Me, other);
  }

  btCollisionObject* Me;
  btScalar AllowedPenetration = 0.0f;
  btOverlappingPairCache* Pairs;
  btDispatcher* Dispatcher;
};

// Bullet's measure of the triangles a sweep's box reaches (its bridge from the mesh's triangles
// to the world's result), but for the triangles the sphere keeps away from, and nearest first.
// The walk through the mesh's tree only gathers the triangles within the sphere's reach, each
// with the part of the way before the sphere can reach it; they are measured in the order of
// those parts, until the next one starts beyond the nearest kept hit. Of Bullet's hits in its
// walk's order the result keeps the last of the nearest ones, so that one alone is handed on.
struct NearTriangles final : btTriangleConvexcastCallback {
  NearTriangles(const btSphereShape& sphere, const btTransform& from, const btTransform& to, const btVector3& fromLocal,
                const btVector3& toLocal, DynamicsWorld::NearestSweepHit& result, const btCollisionObject& object,
                const btTriangleMeshShape& mesh, const btTransform& meshToWorld)
      : btTriangleConvexcastCallback(&sphere, from, to, meshToWorld, mesh.getMargin()),
        FromLocal(fromLocal),
        ToLocal(toLocal),
        Result(result),
        Object(object) {
    // Bullet's measure finds a touch only where the sphere comes within a millimetre of the
    // triangle, margins counted; what its float sums (and the way into the mesh's space) can
    // be off by is far less than the rest of the reach.
    const float size = std::max({FromLocal.length(), ToLocal.length(), 1.0f});
    Reach = sphere.getRadius() + mesh.getMargin() + 0.001f + 0.001f + 1e-6f * size;
  }

  // Whether a hit at `fraction` could still be kept, with the nearest kept so far at `nearest`.
  static bool Within(float start, float nearest) { return !(start > nearest * 1.001f + 1e-6f); }

  void processTriangle(btVector3* triangle, int part, int index) override {
    const int order = Walked++;
    // Every point of the triangle is at least as far from the sphere's centre as its plane: the
    // sphere can touch it only while its centre is within the reach of the plane.
    const btVector3 normal = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    const float length = normal.length();
    float start = 0.0f;
    if (length > 1e-12f) {
      const btVector3 n = normal / length;
      const float offset = n.dot(triangle[0]);
      const float from = n.dot(FromLocal) - offset, to = n.dot(ToLocal) - offset;
      // Beyond the reach on one side at both ends of the sweep, it stays beyond it between.
      if ((from > Reach && to > Reach) || (from < -Reach && to < -Reach)) return;
      // Coming from beyond it, the sweep enters the reach only after a part of its way; when
      // that part is already past the nearest hit kept, Bullet would measure the triangle and
      // drop its touch for being further (a body flung far in one step crosses the tube's
      // triangles for hundreds of metres).
      start = from > Reach ? (from - Reach) / (from - to) : from < -Reach ? (-Reach - from) / (to - from) : 0.0f;
      // The same across each edge, on the triangle's side of it: the triangle lies wholly on
      // that side, so the sphere touches it only within the reach of each of those sides at
      // once (a body riding along the tube passes the triangles beside its way).
      for (int i = 0; i < 3; ++i) {
        const btVector3& a = triangle[i];
        btVector3 out = (triangle[(i + 1) % 3] - a).cross(n);
        const float outLength = out.length();
        if (!(outLength > 1e-12f)) continue;
        out /= outLength;
        float side = out.dot(a);
        if (out.dot(triangle[(i + 2) % 3]) > side) {  // out of the triangle, away from its third corner
          out = -out;
          side = -side;
        }
        const float at = out.dot(FromLocal) - side, until = out.dot(ToLocal) - side;
        if (at > Reach && until > Reach) return;
        if (at > Reach) start = std::max(start, (at - Reach) / (at - until));
      }
      if (!Within(start, Result.m_closestHitFraction)) return;
    }
    Candidates.push_back({start, order, part, index, {triangle[0], triangle[1], triangle[2]}});
  }

  // Bullet's measure of the gathered triangles, nearest first, and the one hit it keeps.
  void MeasureGathered() {
    // By start, the walk's order kept among equals; a sweep mostly gathers a handful, sorted in
    // place, a long one along the wall hundreds.
    const auto byStart = [](const Candidate& a, const Candidate& b) { return a.Start < b.Start; };
    if (Candidates.size() > 32) {
      std::stable_sort(Candidates.begin(), Candidates.end(), byStart);
    } else {
      for (size_t i = 1; i < Candidates.size(); ++i) {
        for (size_t j = i; j > 0 && byStart(Candidates[j], Candidates[j - 1]); --j) std::swap(Candidates[j], Candidates[j - 1]);
      }
    }
    for (Candidate& g : Candidates) {
      if (!Within(g.Start, std::min(Nearest, Result.m_closestHitFraction))) break;
      Measuring = g.Order;
      btTriangleConvexcastCallback::processTriangle(g.Corners, g.Part, g.Index);
    }
    Candidates.clear();
    if (!Found) return;
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = Best.Part;
    info.m_triangleIndex = Best.Index;
    btCollisionWorld::LocalConvexResult hit(&Object, &info, Best.Normal, Best.Point, Best.Fraction);
    if (Best.Fraction <= Result.m_closestHitFraction) Result.addSingleResult(hit, true);
  }

  btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int part, int index) override {
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = part;
    info.m_triangleIndex = index;
    btCollisionWorld::LocalConvexResult hit(&Object, &info, normal, point, fraction);
    if (!Result.Keeps(hit)) return fraction;
    // The nearest, and of equally near ones the last in the walk's order, as the result keeps.
    if (!Found || fraction < Best.Fraction || (fraction == Best.Fraction && Measuring > Best.Order)) {
      Found = true;
      Best = {fraction, Measuring, part, index, normal, point};
      Nearest = fraction;
    }
    return fraction;
  }

  struct Candidate {
    float Start;  // the part of the way before the sphere can reach it
    int Order;    // in the walk
    int Part, Index;
    btVector3 Corners[3];
  };
  struct Hit {
    float Fraction;
    int Order, Part, Index;
    btVector3 Normal, Point;
  };

  btVector3 FromLocal, ToLocal;
  DynamicsWorld::NearestSweepHit& Result;
  const btCollisionObject& Object;
  float Reach = 0.0f;
  int Walked = 0, Measuring = 0;
  std::vector<Candidate>& Candidates = Reused();  // physics steps on the main thread only
  static std::vector<Candidate>& Reused() {
    static std::vector<Candidate> kept;
    return kept;
  }
  bool Found = false;
  Hit Best{};
  float Nearest = 1.0f;
};

// Bullet's measure of one object met by a sweep; a triangle mesh's passes by the triangles the
// sphere keeps away from.
void QuerySingle(const btConvexShape& shape, const btTransform& from, const btTransform& to, btCollisionObject& object,
                 DynamicsWorld::NearestSweepHit& result, btScalar allowedPenetration) {
  const btCollisionShape* target = object.getCollisionShape();
  if (target->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || shape.getShapeType() != SPHERE_SHAPE_PROXYTYPE) {
    btCollisionWorld::objectQuerySingle(&shape, from, to, &object, target, object.getWorldTransform(), result, allowedPenetration);
    return;
  }
  // As Bullet's own mesh branch: the sweep in the mesh's space, the box of the sphere.
  const auto* mesh = static_cast<const btBvhTriangleMeshShape*>(target);
  const btTransform& meshToWorld = object.getWorldTransform();
  const btTransform worldToMesh = meshToWorld.inverse();
  const btVector3 fromLocal = worldToMesh * from.getOrigin();
  const btVector3 toLocal = worldToMesh * to.getOrigin();
  const btTransform rotation(worldToMesh.getBasis() * to.getBasis());
  NearTriangles near(static_cast<const btSphereShape&>(shape), from, to, fromLocal, toLocal, result, object, *mesh, meshToWorld);
  near.m_hitFraction = result.m_closestHitFraction;
  near.m_allowedPenetration = allowedPenetration;
  btVector3 boxMin, boxMax;
  shape.getAabb(rotation, boxMin, boxMax);
  const_cast<btBvhTriangleMeshShape*>(mesh)->performConvexcast(&near, fromLocal, toLocal, boxMin, boxMax);
  near.MeasureGathered();
}

// Bullet's walk of a sweep through the broadphase (its ray with the sphere's box).
struct SingleSweep final : btBroadphaseRayCallback {
  SingleSweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, DynamicsWorld::NearestSweepHit& result)
      : From(from), To(to), Result(result), Shape(shape) {
    const btVector3 unnormalized = To.getOrigin() - From.getOrigin();
    const btVector3 direction = unnormalized.fuzzyZero() ? btVector3(0.0f, 0.0f, 0.0f) : unnormalized.normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = direction[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
    }
    m_lambda_max = direction.dot(unnormalized);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    if (Result.m_closestHitFraction == 0.0f) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (Result.needsCollision(object->getBroadphaseHandle())) QuerySingle(Shape, From, To, *object, Result, 0.0f);
    return true;
  }
  btTransform From, To;
  DynamicsWorld::NearestSweepHit& Result;
  const btConvexShape& Shape;
};

// Whether Bullet sweeps `body` on its way to `predicted` this step: continuous collision on,
// and a convex body moving further than its threshold.
bool SweptThisStep(const btCollisionWorld& world, const btRigidBody& body, const btTransform& predicted) {
  const btScalar motion = (predicted.getOrigin() - body.getWorldTransform().getOrigin()).length2();
  return world.getDispatchInfo().m_useContinuous && body.getCcdSquareMotionThreshold() && body.getCcdSquareMotionThreshold() < motion &&
         body.getCollisionShape()->isConvex();
}

// The first thing in the way of `body`'s swept sphere on its way to `predicted`, its turn left
// out, as Bullet sweeps it.
void SweepAhead(const DynamicsWorld& world, const btRigidBody& body, const btTransform& predicted, ClosestNotMe& closest) {
  const btSphereShape sphere(body.getCcdSweptSphereRadius());
  closest.AllowedPenetration = world.getDispatchInfo().m_allowedCcdPenetration;
  closest.m_collisionFilterGroup = body.getBroadphaseProxy()->m_collisionFilterGroup;
  closest.m_collisionFilterMask = body.getBroadphaseProxy()->m_collisionFilterMask;
  btTransform to = predicted;
  to.setBasis(body.getWorldTransform().getBasis());
  world.Sweep(sphere, body.getWorldTransform(), to, closest);
}

}  // namespace

void DynamicsWorld::Sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, NearestSweepHit& result) const {
  // The sphere's box, grown by its turn over the sweep, as Bullet's convexSweepTest makes it.
  btVector3 linear, angular;
  btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
  btTransform turn;
  turn.setIdentity();
  turn.setRotation(from.getRotation());
  btVector3 boxMin, boxMax;
  shape.calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, boxMin, boxMax);
  SingleSweep sweep(shape, from, to, result);
  m_broadphasePairCache->rayTest(from.getOrigin(), to.getOrigin(), sweep, boxMin, boxMax);
}

void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1.0f);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    btTransform predicted;
    body->predictIntegratedTransform(timeStep, predicted);
    if (!SweptThisStep(*this, *body, predicted)) continue;
    ClosestNotMe closest(body, body->getWorldTransform().getOrigin(), predicted.getOrigin(), getBroadphase()->getOverlappingPairCache(),
                         getDispatcher());
    SweepAhead(*this, *body, predicted, closest);
    if (!closest.hasHit() || closest.m_closestHitFraction >= 1.0f) continue;
    // A contact ahead, where the sweep met the hit (Bullet's predictive contact).
    const btVector3 ahead = (predicted.getOrigin() - body->getWorldTransform().getOrigin()) * closest.m_closestHitFraction;
    const btScalar distance = ahead.dot(-closest.m_hitNormalWorld);
    btPersistentManifold* manifold = m_dispatcher1->getNewManifold(body, closest.m_hitCollisionObject);
    m_predictiveManifolds.push_back(manifold);
    const btVector3 worldB = body->getWorldTransform().getOrigin() + ahead;
    const btVector3 localB = closest.m_hitCollisionObject->getWorldTransform().inverse() * worldB;
    btManifoldPoint point(btVector3(0, 0, 0), localB, closest.m_hitNormalWorld, distance);
    const int index = manifold->addManifoldPoint(point, true);
    btManifoldPoint& added = manifold->getContactPoint(index);
    added.m_combinedRestitution = 0;
    added.m_combinedFriction = gCalculateCombinedFrictionCallback(body, closest.m_hitCollisionObject);
    added.m_positionWorldOnA = body->getWorldTransform().getOrigin();
    added.m_positionWorldOnB = worldB;
  }
}

void DynamicsWorld::integrateTransforms(btScalar timeStep) {
  // Bullet's bounce of predictive contacts is off here; were it on, its own step does all.
  if (m_applySpeculativeContactRestitution) {
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    return;
  }
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1.0f);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    btTransform predicted;
    body->predictIntegratedTransform(timeStep, predicted);
    if (SweptThisStep(*this, *body, predicted)) {
      // Stopped at the first thing in its way (its push comes at the next step).
      ClosestNotMe closest(body, body->getWorldTransform().getOrigin(), predicted.getOrigin(), getBroadphase()->getOverlappingPairCache(),
                           getDispatcher());
      SweepAhead(*this, *body, predicted, closest);
      if (closest.hasHit() && closest.m_closestHitFraction < 1.0f) {
        body->setHitFraction(closest.m_closestHitFraction);
        body->predictIntegratedTransform(timeStep * body->getHitFraction(), predicted);
        body->setHitFraction(0.0f);
        body->proceedToTransform(predicted);
        continue;
      }
    }
    body->proceedToTransform(predicted);
  }
}

}  // namespace tb::detail
