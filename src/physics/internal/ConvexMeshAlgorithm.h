#pragma once
// Private to the physics layer: Bullet's contact of a convex shape with a triangle mesh, but
// for the triangles that cannot give it a point. Bullet hands every triangle whose box meets
// the convex's box (grown by the mesh's margin) to a new convex-triangle algorithm, though
// many lie beside the convex, out of its reach: a marble in the tube handed Bullet about fifty
// triangles a frame, of which some fifteen can touch it. Here a triangle wholly beyond the
// convex's reach (its own box, or a sphere's ball, grown by the margins, the breaking distance
// and what a perturbed measure may move, with a slack for float sums) goes nowhere; every
// other one goes, in the mesh's own order, to Bullet's own per-triangle code, so that every
// manifold holds exactly the points Bullet's own algorithm would put in it.
//
// The algorithm holds Bullet's triangle callback as Bullet's own does, so its manifold is made
// when the algorithm is made and released when it goes, in the dispatcher's pool of the same
// size.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>

namespace tb::detail {

ATTRIBUTE_ALIGNED16(class) ConvexMeshAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  /// As Bullet's convex-concave algorithm; `swapped`: the mesh is the first of the two.
  /// `perturbed`: the convex-triangle measures perturb the pose when a manifold has few points.
  ConvexMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                      const btCollisionObjectWrapper* w1, bool swapped, bool perturbed = false);

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo& info,
                        btManifoldResult* out) override;
  btScalar calculateTimeOfImpact(btCollisionObject* a, btCollisionObject* b, const btDispatcherInfo& info, btManifoldResult* out) override;
  void getAllContactManifolds(btManifoldArray& manifolds) override;

  /// The triangles Bullet's walk met and these algorithms left out since the count was last
  /// taken (the process's count: physics steps on the main thread only).
  static long long TakeSkipped();

 private:
  btConvexTriangleCallback _triangles;  // Bullet's; holds the manifold
  bool _swapped;
  bool _perturbed;
};

}  // namespace tb::detail
