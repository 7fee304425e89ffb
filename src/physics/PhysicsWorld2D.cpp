/*
 * Forwards the 2D world's settings, ray casts and fixed steps to the scene it owns; the step's
 * length goes unused.
 */
#include "physics/PhysicsWorld2D.h"

#include "physics/internal/PhysicsScene2D.h"

namespace tb {

PhysicsWorld2D::PhysicsWorld2D(World&) : _scene(std::make_unique<detail::PhysicsScene2D>()) {}
// Defined here because the unique_ptr's deletion needs the scene's complete type.
PhysicsWorld2D::~PhysicsWorld2D() = default;

void PhysicsWorld2D::OnFixedStep(float) { _scene->Sync(); }

bool PhysicsWorld2D::QueriesHitTriggers() const { return _scene->QueriesHitTriggers(); }
void PhysicsWorld2D::SetQueriesHitTriggers(bool hit) { _scene->SetQueriesHitTriggers(hit); }

std::optional<RaycastHit2D> PhysicsWorld2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) const {
  return _scene->Raycast(origin, direction, distance, mask);
}

}  // namespace tb
