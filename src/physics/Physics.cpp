/*
 * Forwards static physics calls to the PhysicsWorld service of the current World. Nothing is
 * stored here: settings such as gravity belong to the world that was current when they were set,
 * and switching worlds redirects the next call.
 */
#include "physics/Physics.h"

#include "engine/World.h"
#include "physics/PhysicsWorld.h"

namespace tb {

namespace {
// Looked up on each call, because a kept reference would go on naming the old world after a
// switch.
PhysicsWorld& Current() { return World::Current().Service<PhysicsWorld>(); }
}  // namespace

Vec3 Physics::Gravity() { return Current().Gravity(); }
void Physics::SetGravity(Vec3 gravity) { Current().SetGravity(gravity); }
bool Physics::QueriesHitTriggers() { return Current().QueriesHitTriggers(); }
void Physics::SetQueriesHitTriggers(bool hit) { Current().SetQueriesHitTriggers(hit); }
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { Current().IgnoreLayerCollision(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return Current().GetIgnoreLayerCollision(a, b); }
void Physics::SyncTransforms() { Current().SyncTransforms(); }

// Direction and distance are passed on unchanged; nothing is normalized or range-checked at this
// level.
std::optional<RaycastHit> Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                           QueryTriggerInteraction triggers) {
  return Current().Raycast(origin, direction, maxDistance, mask, triggers);
}

// Same query as the overload above, with the ray taken apart into origin and direction.
std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, LayerMask mask,
                                           QueryTriggerInteraction triggers) {
  return Current().Raycast(ray.Origin, ray.Direction, maxDistance, mask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                            QueryTriggerInteraction triggers) {
  return Current().RaycastAll(origin, direction, maxDistance, mask, triggers);
}

std::optional<RaycastHit> Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                              LayerMask mask, QueryTriggerInteraction triggers) {
  return Current().SphereCast(origin, radius, direction, maxDistance, mask, triggers);
}

// The returned pointers don't own the colliders, so don't keep them beyond a collider's
// destruction.
std::vector<Collider*> Physics::OverlapSphere(Vec3 centre, float radius, LayerMask mask,
                                              QueryTriggerInteraction triggers) {
  return Current().OverlapSphere(centre, radius, mask, triggers);
}

}  // namespace tb
