#include "physics/internal/QuietAlgorithms.h"

#include "physics/internal/ConvexMeshAlgorithm.h"
#include "physics/internal/SceneHelpers.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <btBulletCollisionCommon.h>

#include <new>

namespace tb::detail {

namespace {

// Whether the algorithm leaves the pair unmeasured this step: the pair is unused and the
// algorithm's own manifold exists (Bullet makes it with the algorithm, or at the first measure
// of two convex shapes). Its points are emptied, so that a listener who comes later hears the
// touches measured from then on, not stale ones.
bool StaysQuiet(btCollisionAlgorithm& algorithm, btDispatcher& dispatcher, const btCollisionObjectWrapper* w0,
                const btCollisionObjectWrapper* w1) {
  if (!QuietAlgorithms::Unused(*w0->getCollisionObject(), *w1->getCollisionObject())) return false;
  static btManifoldArray manifolds;  // reused; physics steps on the main thread only
  manifolds.resize(0);
  algorithm.getAllContactManifolds(manifolds);
  if (manifolds.size() == 0) return false;
  for (int i = 0; i < manifolds.size(); ++i) {
    if (manifolds[i]->getNumContacts() > 0) dispatcher.clearManifold(manifolds[i]);
  }
  return true;
}

// Bullet's algorithm `Own`, quiet for unused pairs. `Make` builds one in memory the dispatcher
// gives, as Bullet's own creator would.
template <typename Own>
class Quiet final : public Own {
 public:
  using Own::Own;
  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo& info,
                        btManifoldResult* out) override {
    if (StaysQuiet(*this, *this->m_dispatcher, w0, w1)) return;
    Own::processCollision(w0, w1, info, out);
  }
};

// The dispatcher's pool holds Bullet's own algorithms: the quiet ones take no more room.
static_assert(sizeof(Quiet<btConvexConcaveCollisionAlgorithm>) == sizeof(btConvexConcaveCollisionAlgorithm));
static_assert(sizeof(Quiet<ConvexMeshAlgorithm>) == sizeof(btConvexConcaveCollisionAlgorithm));
static_assert(sizeof(Quiet<btConvexConvexAlgorithm>) == sizeof(btConvexConvexAlgorithm));
static_assert(sizeof(Quiet<btBoxBoxCollisionAlgorithm>) == sizeof(btBoxBoxCollisionAlgorithm));

// A convex shape against a mesh: the mesh's triangles out of reach are left out. `Perturbed`:
// the convex-triangle measures perturb the pose (see ConvexMeshAlgorithm).
struct QuietConvexMesh final : btCollisionAlgorithmCreateFunc {
  QuietConvexMesh(bool swapped, bool perturbed) : Perturbed(perturbed) { m_swapped = swapped; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    using Algorithm = Quiet<ConvexMeshAlgorithm>;
    return new (ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm))) Algorithm(ci, w0, w1, m_swapped, Perturbed);
  }
  bool Perturbed;
};

// A convex shape against a signed distance field, which Bullet measures point by point.
struct QuietConvexField final : btCollisionAlgorithmCreateFunc {
  explicit QuietConvexField(bool swapped) { m_swapped = swapped; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    using Algorithm = Quiet<btConvexConcaveCollisionAlgorithm>;
    return new (ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm))) Algorithm(ci, w0, w1, m_swapped);
  }
};

struct QuietConvexConvex final : btCollisionAlgorithmCreateFunc {
  explicit QuietConvexConvex(const btConvexConvexAlgorithm::CreateFunc& own) : Own(own) {}
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    using Algorithm = Quiet<btConvexConvexAlgorithm>;
    return new (ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm)))
        Algorithm(ci.m_manifold, ci, w0, w1, Own.m_pdSolver, Own.m_numPerturbationIterations, Own.m_minimumPointsPerturbationThreshold);
  }
  const btConvexConvexAlgorithm::CreateFunc& Own;  // Bullet's, for its settings
};

struct QuietBoxBox final : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    using Algorithm = Quiet<btBoxBoxCollisionAlgorithm>;
    return new (ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm))) Algorithm(nullptr, ci, w0, w1);
  }
};

}  // namespace

QuietAlgorithms::QuietAlgorithms(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config) {
  // Bullet's own, as its configuration hands them out for these kinds of shape.
  btCollisionAlgorithmCreateFunc* convexMesh = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE);
  btCollisionAlgorithmCreateFunc* meshConvex = config.getCollisionAlgorithmCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
  btCollisionAlgorithmCreateFunc* convexConvex = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE);
  btCollisionAlgorithmCreateFunc* boxBox = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
  const auto& convexConvexOwn = *static_cast<btConvexConvexAlgorithm::CreateFunc*>(convexConvex);
  const bool perturbed = convexConvexOwn.m_numPerturbationIterations > 0;
  _made.push_back(std::make_unique<QuietConvexMesh>(false, perturbed));
  _made.push_back(std::make_unique<QuietConvexMesh>(true, perturbed));
  _made.push_back(std::make_unique<QuietConvexConvex>(convexConvexOwn));
  _made.push_back(std::make_unique<QuietBoxBox>());
  _made.push_back(std::make_unique<QuietConvexField>(false));
  _made.push_back(std::make_unique<QuietConvexField>(true));
  const btCollisionAlgorithmCreateFunc* own[] = {convexMesh, meshConvex, convexConvex, boxBox};
  for (int i = 0; i < MAX_BROADPHASE_COLLISION_TYPES; ++i) {
    for (int j = 0; j < MAX_BROADPHASE_COLLISION_TYPES; ++j) {
      const btCollisionAlgorithmCreateFunc* given = config.getCollisionAlgorithmCreateFunc(i, j);
      for (size_t k = 0; k < 4; ++k) {
        if (given != own[k]) continue;
        // A distance field is no list of triangles: Bullet's own measure serves it.
        size_t made = k;
        if (k == 0 && j == SDF_SHAPE_PROXYTYPE) made = 4;
        if (k == 1 && i == SDF_SHAPE_PROXYTYPE) made = 5;
        dispatcher.registerCollisionCreateFunc(i, j, _made[made].get());
      }
    }
  }
}

QuietAlgorithms::~QuietAlgorithms() = default;

bool QuietAlgorithms::Unused(const btCollisionObject& a, const btCollisionObject& b) {
  // The solver pushes the two apart only when both respond and one of them is simulated.
  if (a.hasContactResponse() && b.hasContactResponse() && (!a.isStaticOrKinematicObject() || !b.isStaticOrKinematicObject())) {
    return false;
  }
  return !Listened(a) && !Listened(b);
}

}  // namespace tb::detail
