// Which collision objects Bullet pairs (the layer matrix, bodies with themselves, still
// things with still things), and what every new contact point gets from the two colliders.

#include "physics/Collider.h"
#include "physics/internal/PhysicsScene.h"
#include "physics/internal/SceneHelpers.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

namespace tb::detail {

namespace {

// Bullet's pair filter: two simulated bodies from their groups, anything else by the scene.
struct PairFilter final : btOverlapFilterCallback {
  explicit PairFilter(const PhysicsScene& scene) : Scene(scene) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const int a = p0->m_collisionFilterGroup, b = p1->m_collisionFilterGroup;
    if ((a & b & kGroupSimulated) && !((a | b) & kGroupSpecial)) {
      return !Scene.GetIgnoreLayerCollision(a & kGroupLayerBits, b & kGroupLayerBits);
    }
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

}  // namespace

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
