/*
 * Groups the moving bodies into simulation islands for a step: the first method numbers them and
 * unites those that touch, then the second writes each body's island back, relying on the list the
 * first left in `_moving`.
 */
#include "physics/internal/IslandManager.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>

namespace tb::detail {

void IslandManager::updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) {
  _moving.clear();
  for (int i = 0; i < _simulated.size(); ++i) {
    btRigidBody* body = _simulated[i];
    body->setCompanionId(-1);
    body->setHitFraction(1.0f);
    if (!body->isStaticOrKinematicObject()) _moving.push_back(body);
  }
  std::sort(_moving.begin(), _moving.end(),
            [](const btRigidBody* a, const btRigidBody* b) { return a->getWorldArrayIndex() < b->getWorldArrayIndex(); });
#ifndef NDEBUG
  int moving = 0;
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) moving += objects[i]->isStaticOrKinematicObject() ? 0 : 1;
  assert(moving == static_cast<int>(_moving.size()) && "a moving object that is not a simulated body");
#endif
  // The tag is the body's element in the union-find, so tags must run from 0 without gaps: bodies
  // at world indices 4, 9 and 12 get 0, 1 and 2.
  for (size_t k = 0; k < _moving.size(); ++k) _moving[k]->setIslandTag(static_cast<int>(k));
  initUnionFind(static_cast<int>(_moving.size()));
  findUnions(dispatcher, world);
}

void IslandManager::storeIslandActivationState(btCollisionWorld* /*world*/) {
  // The same bodies as the step's numbering (nothing joins or leaves the world in between).
  for (size_t k = 0; k < _moving.size(); ++k) {
    btRigidBody* body = _moving[k];
    const int index = static_cast<int>(k);
    body->setIslandTag(getUnionFind().find(index));
    // Bullet's island building reads this field as the object's place in the world's array, no
    // longer as a set size, so nothing may be united after this.
    getUnionFind().getElement(index).m_sz = body->getWorldArrayIndex();
    body->setCompanionId(-1);
  }
}

}  // namespace tb::detail
