#include "physics/internal/ConvexMeshAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>

namespace tb::detail {

namespace {

long long skippedMeshTriangles = 0;

// The squared distance from `p` to the triangle `t` (the nearest of its face, edges and
// corners, found by where p lies against them), or 0 for a triangle without area, so that such
// a one is never left out.
float TriangleDistanceSquared(const btVector3& p, const btVector3* t) {
  const btVector3 ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
  const float d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return ap.length2();  // beyond the first corner
  const btVector3 bp = p - t[1];
  const float d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0.0f && d4 <= d3) return bp.length2();  // beyond the second corner
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return (ap - ab * (d1 / (d1 - d3))).length2();  // along the first edge
  const btVector3 cp = p - t[2];
  const float d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0.0f && d5 <= d6) return cp.length2();  // beyond the third corner
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return (ap - ac * (d2 / (d2 - d6))).length2();  // along the third edge
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    return (bp - (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))).length2();  // along the second edge
  }
  // Over the face: the distance to its plane.
  const btVector3 n = ab.cross(ac);
  const float area2 = n.length2();
  if (!(area2 > 1e-20f)) return 0.0f;
  const float h = n.dot(ap);
  return h * h / area2;
}

// Where the convex can reach, in the mesh's space: a ball for a sphere, else the box its own
// bounds make (they hold its margin), each grown by the reach beyond the shape.
struct Reach {
  bool Ball = false;
  btVector3 Centre;
  btVector3 Axis[3];  // the box's, unit long
  btVector3 Half;     // the box's half extents, the reach added
  float Radius = 0.0f;  // the ball's, the reach added
};

// Whether the triangle `t` lies wholly beyond `r`: beyond the ball, or apart from the box along
// one of the box's axes or the triangle's normal (each apartness is no more than the distance).
bool Beyond(const Reach& r, const btVector3* t) {
  if (r.Ball) return TriangleDistanceSquared(r.Centre, t) > r.Radius * r.Radius;
  const btVector3 a = t[0] - r.Centre, b = t[1] - r.Centre, c = t[2] - r.Centre;
  for (int i = 0; i < 3; ++i) {
    const float pa = r.Axis[i].dot(a), pb = r.Axis[i].dot(b), pc = r.Axis[i].dot(c);
    if (std::min({pa, pb, pc}) > r.Half[i] || std::max({pa, pb, pc}) < -r.Half[i]) return true;
  }
  const btVector3 n = (b - a).cross(c - a);
  const float away = std::fabs(n.dot(a));
  const float depth = r.Half[0] * std::fabs(n.dot(r.Axis[0])) + r.Half[1] * std::fabs(n.dot(r.Axis[1])) + r.Half[2] * std::fabs(n.dot(r.Axis[2]));
  return away > depth;
}

// The mesh's triangles on their way to Bullet's per-triangle measure, but for those out of the
// convex's reach.
struct ReachedTriangles final : btTriangleCallback {
  ReachedTriangles(btConvexTriangleCallback& own, const Reach& reach) : Own(own), Within(reach) {}

  void processTriangle(btVector3* triangle, int part, int index) override {
    // Bullet passes over a triangle outside the convex's grown box itself.
    if (!TestTriangleAgainstAabb2(triangle, Own.getAabbMin(), Own.getAabbMax())) return;
    if (Beyond(Within, triangle)) {
      ++skippedMeshTriangles;
      return;
    }
    Own.processTriangle(triangle, part, index);
  }

  btConvexTriangleCallback& Own;
  const Reach& Within;
};

// The first touch of a swept sphere with the triangles along its way (Bullet's quick measure of
// a mesh's time of impact, for worlds that step continuously).
struct MeshSphereCast final : btTriangleCallback {
  MeshSphereCast(const btTransform& from, const btTransform& to, btScalar radius, btScalar fraction)
      : From(from), To(to), Radius(radius), Fraction(fraction) {}

  void processTriangle(btVector3* triangle, int, int) override {
    btSphereShape sphere(Radius);
    btTriangleShape face(triangle[0], triangle[1], triangle[2]);
    btVoronoiSimplexSolver simplex;
    btSubsimplexConvexCast cast(&sphere, &face, &simplex);
    btConvexCast::CastResult result;
    result.m_fraction = Fraction;
    const btTransform still = btTransform::getIdentity();
    if (cast.calcTimeOfImpact(From, To, still, still, result) && result.m_fraction < Fraction) Fraction = result.m_fraction;
  }

  btTransform From, To;
  btScalar Radius, Fraction;
};

}  // namespace

ConvexMeshAlgorithm::ConvexMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                         const btCollisionObjectWrapper* w1, bool swapped, bool perturbed)
    : btActivatingCollisionAlgorithm(ci, w0, w1), _triangles(ci.m_dispatcher1, w0, w1, swapped), _swapped(swapped), _perturbed(perturbed) {}

void ConvexMeshAlgorithm::processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo& info,
                                           btManifoldResult* out) {
  const btCollisionObjectWrapper* convex = _swapped ? w1 : w0;
  const btCollisionObjectWrapper* mesh = _swapped ? w0 : w1;
  const btCollisionShape* meshShape = mesh->getCollisionShape();
  if (!meshShape->isConcave() || !convex->getCollisionShape()->isConvex()) return;
  const auto* concave = static_cast<const btConcaveShape*>(meshShape);
  btPersistentManifold* manifold = _triangles.m_manifoldPtr;
  // As Bullet's own: the manifold for the result, the convex's grown box in the mesh's space,
  // the manifold's bodies in the convex-first order.
  out->setPersistentManifold(manifold);
  _triangles.setTimeStepAndCounters(concave->getMargin(), info, convex, mesh, out);
  manifold->setBodies(convex->getCollisionObject(), mesh->getCollisionObject());

  // A point comes only from a triangle whose measure finds the two nearer than the breaking
  // distance (the closest-point queries' distance added), margins counted: the mesh's, and the
  // convex's, which its bounds hold. A perturbed measure turns the smaller of the two about its
  // origin by an angle that moves none of its points further than the global breaking distance,
  // and reports a depth off by at most as much again.
  float grow = concave->getMargin() + manifold->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold;
  if (_perturbed) grow += 2.0f * gContactBreakingThreshold;
  const btTransform convexInMesh = mesh->getWorldTransform().inverse() * convex->getWorldTransform();
  const btCollisionShape* shape = convex->getCollisionShape();
  Reach reach;
  float size;
  if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    const auto* sphere = static_cast<const btSphereShape*>(shape);
    reach.Ball = true;
    reach.Centre = convexInMesh.getOrigin();
    reach.Radius = std::max(sphere->getRadius(), sphere->getMargin()) + grow;
    size = reach.Radius;
  } else {
    btVector3 low, high;
    shape->getAabb(btTransform::getIdentity(), low, high);
    reach.Centre = convexInMesh * ((low + high) * 0.5f);
    for (int i = 0; i < 3; ++i) reach.Axis[i] = convexInMesh.getBasis().getColumn(i);
    reach.Half = (high - low) * 0.5f + btVector3(grow, grow, grow);
    size = reach.Half.length();
  }
  // What the float sums here and in the measure (in the world's space) can be off by.
  const float slack = 0.001f + 4e-6f * (reach.Centre.length() + size);
  reach.Radius += slack;
  reach.Half += btVector3(slack, slack, slack);
  ReachedTriangles near(_triangles, reach);
  concave->processAllTriangles(&near, _triangles.getAabbMin(), _triangles.getAabbMax());
  out->refreshContactPoints();
  _triangles.clearWrapperData();
}

btScalar ConvexMeshAlgorithm::calculateTimeOfImpact(btCollisionObject* a, btCollisionObject* b, const btDispatcherInfo&, btManifoldResult*) {
  btCollisionObject* convex = _swapped ? b : a;
  btCollisionObject* mesh = _swapped ? a : b;
  // Only a body moving further than its threshold is swept: one held back keeps losing speed.
  const btVector3 motion = convex->getInterpolationWorldTransform().getOrigin() - convex->getWorldTransform().getOrigin();
  if (motion.length2() < convex->getCcdSquareMotionThreshold()) return 1.0f;
  if (!mesh->getCollisionShape()->isConcave()) return 1.0f;
  const btTransform toMesh = mesh->getWorldTransform().inverse();
  const btTransform from = toMesh * convex->getWorldTransform(), to = toMesh * convex->getInterpolationWorldTransform();
  const btScalar radius = convex->getCcdSweptSphereRadius();
  btVector3 low = from.getOrigin(), high = from.getOrigin();
  low.setMin(to.getOrigin());
  high.setMax(to.getOrigin());
  low -= btVector3(radius, radius, radius);
  high += btVector3(radius, radius, radius);
  MeshSphereCast cast(from, to, radius, convex->getHitFraction());
  static_cast<const btConcaveShape*>(mesh->getCollisionShape())->processAllTriangles(&cast, low, high);
  if (cast.Fraction < convex->getHitFraction()) {
    convex->setHitFraction(cast.Fraction);
    return cast.Fraction;
  }
  return 1.0f;
}

void ConvexMeshAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
  if (_triangles.m_manifoldPtr) manifolds.push_back(_triangles.m_manifoldPtr);
}

long long ConvexMeshAlgorithm::TakeSkipped() {
  const long long n = skippedMeshTriangles;
  skippedMeshTriangles = 0;
  return n;
}

}  // namespace tb::detail
