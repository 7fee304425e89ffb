/*
 * Wraps the physics scene as a world service: it owns the scene and passes steps, settings and
 * queries straight to it. Colliders and joints reach the same scene through Scene() to register
 * and unregister, while static calls on Physics arrive through the methods here. Behaviour
 * therefore changes in the scene, and a new query needs a matching method at each level.
 */
#include "physics/PhysicsWorld.h"

#include "physics/internal/PhysicsScene.h"

namespace tb {

PhysicsWorld::PhysicsWorld(World& world) : _scene(std::make_unique<detail::PhysicsScene>(world)) {}
// Defined here, where PhysicsScene is a complete type, because deleting the scene through its
// unique_ptr needs the full definition.
PhysicsWorld::~PhysicsWorld() = default;

// Carries the world's fixed step into the scene, with the step length passed on as given.
void PhysicsWorld::OnFixedStep(float fixedDelta) { _scene->Step(fixedDelta); }

Vec3 PhysicsWorld::Gravity() const { return _scene->Gravity(); }
void PhysicsWorld::SetGravity(Vec3 gravity) { _scene->SetGravity(gravity); }
bool PhysicsWorld::QueriesHitTriggers() const { return _scene->QueriesHitTriggers(); }
void PhysicsWorld::SetQueriesHitTriggers(bool hit) { _scene->SetQueriesHitTriggers(hit); }
void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) { _scene->IgnoreLayerCollision(a, b, ignore); }
bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return _scene->GetIgnoreLayerCollision(a, b); }

// The const stops at the pointer: a const unique_ptr still gives access to a mutable scene, so
// don't read it as a promise that a query leaves the scene unchanged.
std::optional<RaycastHit> PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                QueryTriggerInteraction triggers) const {
  return _scene->Raycast(origin, direction, maxDistance, mask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                 QueryTriggerInteraction triggers) const {
  return _scene->RaycastAll(origin, direction, maxDistance, mask, triggers);
}

std::optional<RaycastHit> PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                   LayerMask mask, QueryTriggerInteraction triggers) const {
  return _scene->SphereCast(origin, radius, direction, maxDistance, mask, triggers);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 centre, float radius, LayerMask mask,
                                                   QueryTriggerInteraction triggers) const {
  return _scene->OverlapSphere(centre, radius, mask, triggers);
}

void PhysicsWorld::SyncTransforms() { _scene->SyncAll(); }

PhysicsWorld::Stats PhysicsWorld::GetStats() const { return _scene->GetStats(); }

}  // namespace tb
