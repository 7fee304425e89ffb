// Which collision objects Bullet pairs (the layer matrix, bodies with themselves, still
// things with still things), and what every new contact point gets from the two colliders.

#include "physics/Collider.h"
#include "physics/internal/PhysicsScene.h"
#include "physics/internal/SceneHelpers.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

namespace tb::detail {

namespace {

// Bullet's pair filter: ignored layers and simulated bodies from the groups alone (it runs for
// every overlap of the broadphase's leaves, at every step), anything else by the scene.
struct PairFilter final : btOverlapFilterCallback {
  explicit PairFilter(const PhysicsScene& scene) : Scene(scene) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const int a = p0->m_collisionFilterGroup, b = p1->m_collisionFilterGroup;
    // Layers that ignore each other never pair, whatever else the two are.
    if (Scene.GetIgnoreLayerCollision(a & kGroupLayerBits, b & kGroupLayerBits)) return false;
    // Anything meets a simulated body, but the parts of its own body (satellites) and a body
    // with no solid collider, which the special bit sends to the full look.
    if (((a | b) & kGroupSimulated) && !((a | b) & kGroupSpecial)) return true;
    return Scene.ShouldPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                            static_cast<const btCollisionObject*>(p1->m_clientObject));
  }
  const PhysicsScene& Scene;
};

// Every new contact point: combined friction and bounce from the two colliders' materials,
// and smoothed normals on the inner edges of triangle meshes.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int /*part0*/, int index0,
                    const btCollisionObjectWrapper* w1, int /*part1*/, int index1) {
  const ActorInfo* a = InfoOfObject(w0->getCollisionObject());
  const ActorInfo* b = InfoOfObject(w1->getCollisionObject());
  if (!a || !b) return true;
  const ColliderSlot* ca = PhysicsScene::ColliderOf(*a, index0);
  const ColliderSlot* cb = PhysicsScene::ColliderOf(*b, index1);
  const PhysicsMaterial* ma = ca && ca->Component ? ca->Component->Material() : nullptr;
  const PhysicsMaterial* mb = cb && cb->Component ? cb->Component->Material() : nullptr;
  cp.m_combinedFriction = PhysicsMaterial::CombinedFriction(ma, mb);
  cp.m_combinedRestitution = PhysicsMaterial::CombinedBounciness(ma, mb);
  if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(cp, w1, w0, cp.m_partId1, index1);
  } else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(cp, w0, w1, cp.m_partId0, index0);
  }
  return true;
}

// Every pair the broadphase keeps, each step. The broadphase keeps a pair while the two
// objects' padded leaves overlap; their bounds (each grown by the contact breaking distance)
// are what says whether the shapes can come near enough to touch. A blast's chips keep pairs
// with standing voxels a little apart from them: those are worth neither a box-box test each
// step nor a manifold of their own.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  const btBroadphaseProxy& p0 = *pair.m_pProxy0;
  const btBroadphaseProxy& p1 = *pair.m_pProxy1;
  if (info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE &&
      !TestAabbAgainstAabb2(p0.m_aabbMin, p0.m_aabbMax, p1.m_aabbMin, p1.m_aabbMax)) {
    // Apart by more than the breaking distance: the test would drop every point a manifold
    // still holds, so they go here.
    if (pair.m_algorithm) {
      static btManifoldArray manifolds;  // reused; physics steps on the main thread only
      manifolds.resize(0);
      pair.m_algorithm->getAllContactManifolds(manifolds);
      for (int i = 0; i < manifolds.size(); ++i) {
        if (manifolds[i]->getNumContacts() > 0) dispatcher.clearManifold(manifolds[i]);
      }
    }
    return;
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

btNearCallback NearCallbackHandler() { return &NearCallback; }

std::unique_ptr<btOverlapFilterCallback> MakePairFilter(const PhysicsScene& scene) { return std::make_unique<PairFilter>(scene); }

ContactAddedCallback ContactAddedHandler() { return &ContactAdded; }

// =============================================================================================
// Which collision objects meet
// =============================================================================================

const ActorInfo* PhysicsScene::InfoOf(const btCollisionObject* object) { return InfoOfObject(object); }

ColliderSlot* PhysicsScene::ColliderOf(const ActorInfo& info, int index) {
  if (info.Collider) return info.Collider;
  if (!info.Body) return nullptr;
  const std::vector<ColliderSlot*>& children = info.Body->Children;
  if (info.Body->Compound) {
    return index >= 0 && static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)] : nullptr;
  }
  return children.empty() ? nullptr : children.front();
}

bool PhysicsScene::ShouldPair(const btCollisionObject* a, const btCollisionObject* b) const {
  const ActorInfo* ia = InfoOfObject(a);
  const ActorInfo* ib = InfoOfObject(b);
  if (!ia || !ib) return true;
  if (ia->Body && ia->Body == ib->Body) return false;
  if (!ia->Body && !ib->Body) return false;  // static scenery never meets itself
  if (ia->NoSolid || ib->NoSolid) return false;
  if ((_ignoreLayers[ia->Layer] >> ib->Layer) & 1u) return false;
  if (ia->Dynamic || ib->Dynamic) return true;
  // Kinematic bodies and static colliders meet only while they move relative to each
  // other, or when a trigger has just appeared around one of them.
  if ((ia->Trigger || ib->Trigger) && (ia->AppearedStep == _step || ib->AppearedStep == _step)) return true;
  const bool movedA = ia->MovedStep == _step, movedB = ib->MovedStep == _step;
  if (!movedA && !movedB) return false;
  const btTransform& nowA = a->getWorldTransform();
  const btTransform& nowB = b->getWorldTransform();
  const btTransform& beforeA = movedA ? ia->PrevPose : nowA;
  const btTransform& beforeB = movedB ? ib->PrevPose : nowB;
  return !NearlyEqual(beforeA.inverseTimes(beforeB), nowA.inverseTimes(nowB), 1e-5f);
}

}  // namespace tb::detail
