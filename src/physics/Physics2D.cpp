/*
 * Forwards static 2D calls to the current World's PhysicsWorld2D, looked up afresh each time.
 */
#include "physics/Physics2D.h"

#include "engine/World.h"
#include "physics/PhysicsWorld2D.h"

namespace tb {

namespace {
PhysicsWorld2D& Current() { return World::Current().Service<PhysicsWorld2D>(); }
}  // namespace

bool Physics2D::QueriesHitTriggers() { return Current().QueriesHitTriggers(); }
void Physics2D::SetQueriesHitTriggers(bool hit) { Current().SetQueriesHitTriggers(hit); }

// Takes no trigger argument, unlike the 3D ray cast; SetQueriesHitTriggers is the control offered
// here.
std::optional<RaycastHit2D> Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
  return Current().Raycast(origin, direction, distance, mask);
}

}  // namespace tb
