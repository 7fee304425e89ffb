#pragma once
// Private to the physics layer: what the parts of PhysicsScene share (settings of the
// simulation, the broadphase groups, small pose helpers).

#include "engine/Transform.h"
#include "physics/internal/BulletMath.h"
#include "physics/internal/Slots.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tb::detail {

// Sleep thresholds low enough that a marble rolling slowly along a track keeps rolling.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
// Bodies of boxes no larger than this (from centre to corner) rest after half of Bullet's
// still time (see RestFor in PhysicsBuild.cpp).
constexpr float kQuickRestReach = 0.5f;
// Things code moves (kinematic bodies, static colliders) stay awake this many steps after a
// move, and this many after they appear (so that a trigger made around one reports).
constexpr int kAwakeAfterMove = 100;
constexpr int kAwakeAfterAppearing = 2;
// How far the broadphase pads the leaves of moving things (Bullet's default is 0.05).
constexpr float kTreeMargin = 0.01f;

// Each object's broadphase group carries what the pair filter and the queries most often
// need, so that the common cases are decided from the proxies alone: the layer in the low
// bits, whether it is a simulated body, whether the pair filter needs the full look
// (satellites, bodies without solid colliders), whether it is a trigger, and whether a query
// needs the full look (colliders on several layers, no solid collider). The "present" bit
// keeps every group non-zero, which Bullet's own sweeps of fast bodies test.
constexpr int kGroupLayerBits = 31;
constexpr int kGroupSimulated = 1 << 5;
constexpr int kGroupSpecial = 1 << 6;
constexpr int kGroupPresent = 1 << 7;
constexpr int kGroupTrigger = 1 << 8;
constexpr int kGroupQuerySpecial = 1 << 9;
constexpr int kMask = btBroadphaseProxy::AllFilter;

inline int GroupOf(const ActorInfo& info) {
  int group = kGroupPresent | (info.Layer & kGroupLayerBits);
  if (info.Dynamic) group |= kGroupSimulated;
  if (info.Collider && info.Body) group |= kGroupSpecial;  // a satellite: same-body test needed
  if (info.NoSolid) group |= kGroupSpecial | kGroupQuerySpecial;
  if (info.Trigger) group |= kGroupTrigger;
  if (info.LayerBits != (1u << info.Layer)) group |= kGroupQuerySpecial;
  return group;
}

inline const ActorInfo* InfoOfObject(const btCollisionObject* o) {
  return o ? static_cast<const ActorInfo*>(o->getUserPointer()) : nullptr;
}

/// Whether a component on the object's side hears its trigger or contact events (its
/// colliders' objects and its body's); an object the scene does not know counts as heard.
inline bool Listened(const btCollisionObject& object) {
  const ActorInfo* info = InfoOfObject(&object);
  if (!info) return true;
  if (info->Collider) {
    const ColliderSlot& c = *info->Collider;
    if (c.Dead || c.Entry->Listens) return true;
    return c.Attached && (c.Attached->Dead || c.Attached->Entry->Listens);
  }
  if (!info->Body) return true;
  const BodySlot& b = *info->Body;
  if (b.Dead || b.Entry->Listens) return true;
  for (const ColliderSlot* c : b.Colliders) {
    if (c->Dead || c->Entry->Listens) return true;
  }
  return false;
}

inline btTransform PivotOf(const Transform& t) { return MakeTransform(t.Position(), t.Rotation()); }

// The transform's version, read so that its next change counts: a transform nobody has read
// since its last change tells nobody of the next one.
inline uint64_t SeeVersion(const Transform& t) {
  t.LocalToWorldMatrix();
  return t.ChangeVersion();
}

inline int DepthOf(const Transform& t) {
  int depth = 0;
  for (const Transform* p = t.Parent(); p; p = p->Parent()) ++depth;
  return depth;
}

class PhysicsScene;
/// Bullet's pair filter for the scene's objects (PhysicsFilter.cpp).
std::unique_ptr<btOverlapFilterCallback> MakePairFilter(const PhysicsScene& scene);
/// Gives every new contact point the colliders' combined material and smooths the normals on
/// triangle meshes' inner edges (PhysicsFilter.cpp).
ContactAddedCallback ContactAddedHandler();
/// Tests a pair's shapes only while their bounds overlap (PhysicsFilter.cpp).
btNearCallback NearCallbackHandler();

template <typename T>
void EraseValue(std::vector<T*>& list, T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace tb::detail
