#pragma once
// Private to the physics layer: Bullet's dynamics world, without the walks over every
// collision object that it makes at each step. A creature is thousands of still voxels, and
// Bullet visited each of them several times a step (to save kinematic bodies' poses, to renew
// bounds, to number and then file the simulation islands) although only the few things that
// move need it: a blast's frames spent a sixth of their time there. Here those walks go over
// what can need them: the simulated bodies, and the things code moves while they are awake.
//
// The result is the same as Bullet's, step for step: the same objects are visited, in the
// same order (the world's own), and still objects keep the island marks Bullet would give
// them from the moment they join.
//
// A fast body's sweeps (Bullet sweeps a sphere inside it along its step, twice a step, to stop
// it at thin walls) are Bullet's too, but for the triangles of a mesh the sphere cannot come
// near, or only further along than a nearer hit: a body riding the tube met, in each sweep,
// the dozen triangles its path's box reaches and measured each at length, though it hovers
// above their plane or passes beside them. The triangles it can reach are measured nearest
// first, so that those behind the first hit go unmeasured.

#include "physics/internal/Slots.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace tb::detail {

class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  /// `awake`: the code-moved things kept awake (kinematic bodies, static colliders,
  /// satellites), as the scene lists them; every other still thing sleeps.
  DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                btCollisionConfiguration* config, const std::vector<ActorInfo*>& awake);

  void addCollisionObject(btCollisionObject* object, int group, int mask) override;
  void saveKinematicState(btScalar timeStep) override;
  void updateAabbs() override;
  // Fast bodies' sweeps (DynamicsSweeps.cpp).
  void createPredictiveContacts(btScalar timeStep) override;
  void integrateTransforms(btScalar timeStep) override;

  /// The nearest hit of a sweep, kept as Bullet's closest-hit callback keeps it, of the hits
  /// `Keeps` lets through.
  struct NearestSweepHit : ClosestConvexResultCallback {
    using ClosestConvexResultCallback::ClosestConvexResultCallback;
    /// Whether a hit counts; it may depend on nothing but the hit.
    virtual bool Keeps(const LocalConvexResult&) const { return true; }
    btScalar addSingleResult(LocalConvexResult& hit, bool normalInWorldSpace) final {
      if (!Keeps(hit)) return 1.0f;
      return ClosestConvexResultCallback::addSingleResult(hit, normalInWorldSpace);
    }
  };

  /// Bullet's sweep of a fast body's sphere from `from` to `to` (convexSweepTest with no
  /// penetration allowed), with the same result, passing by the triangles of a mesh that the
  /// sphere cannot reach or could reach only beyond the nearest hit.
  void Sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, NearestSweepHit& result) const;

  /// The simulated bodies, in the world (Bullet's own list).
  const btAlignedObjectArray<btRigidBody*>& SimulatedBodies() const { return m_nonStaticRigidBodies; }

 private:
  const std::vector<ActorInfo*>& _awake;
  std::vector<btCollisionObject*> _visit;  // reused by updateAabbs
};

}  // namespace tb::detail
