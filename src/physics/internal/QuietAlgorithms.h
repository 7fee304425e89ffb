#pragma once
// Private to the physics layer: Bullet's contact algorithms for a convex shape against a
// triangle mesh, against another convex shape and for two boxes, made to measure nothing for a pair whose
// touches nobody uses: no push between them (a trigger, or two things code moves) and nobody
// hearing either side's events. A rider's limbs are triggers inside the tube, a cube the
// player steers slides along it, a creature's still voxels stand among a blast's chips: Bullet
// measured every one of their touches, triangle by triangle, at every step, for nothing.
//
// The algorithms and their manifolds live and go exactly as Bullet's own (made when Bullet
// makes them, a convex pair's manifold at its first measure), so that the order in which
// Bullet keeps the manifolds, and with it the solver's, is the one it would have; only the
// points of such a pair are left empty. A pair that someone begins to hear is measured again
// from that step on.
//
// The convex-mesh algorithm is ConvexMeshAlgorithm, which measures only the triangles within
// the convex's reach, for every pair.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

#include <memory>
#include <vector>

class btCollisionDispatcher;
class btCollisionConfiguration;

namespace tb::detail {

class QuietAlgorithms {
 public:
  /// Puts the quiet algorithms in `dispatcher` where `config` gives Bullet's own.
  QuietAlgorithms(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config);
  ~QuietAlgorithms();
  QuietAlgorithms(const QuietAlgorithms&) = delete;
  QuietAlgorithms& operator=(const QuietAlgorithms&) = delete;

  /// Whether nothing uses the touches of the two (Bullet's collision objects).
  static bool Unused(const btCollisionObject& a, const btCollisionObject& b);

 private:
  std::vector<std::unique_ptr<btCollisionAlgorithmCreateFunc>> _made;  // the dispatcher's, for good
};

}  // namespace tb::detail
