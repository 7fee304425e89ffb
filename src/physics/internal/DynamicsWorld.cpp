#include "physics/internal/DynamicsWorld.h"

#include "physics/internal/IslandManager.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace tb::detail {

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                             btCollisionConfiguration* config, const std::vector<ActorInfo*>& awake)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), _awake(awake) {
  // Bullet made its own manager and frees whichever it holds (through the virtual destructor).
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  void* memory = btAlignedAlloc(sizeof(IslandManager), 16);
  m_islandManager = new (memory) IslandManager(m_nonStaticRigidBodies);
}

void DynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
  btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
  // The mark Bullet's manager gives a still object at every step; a pooled body that was
  // simulated before would otherwise keep its old island's.
  if (object->isStaticOrKinematicObject()) {
    object->setIslandTag(-1);
    object->setCompanionId(-2);
  }
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
  // Only an awake kinematic body needs it, and every awake one is listed by the scene.
  for (ActorInfo* info : _awake) {
    btRigidBody* body = btRigidBody::upcast(info->Object);
    if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(timeStep);
  }
#ifndef NDEBUG
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    const btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
    assert(!body || !body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING ||
           std::any_of(_awake.begin(), _awake.end(), [&](const ActorInfo* a) { return a->Object == body; }));
  }
#endif
}

void DynamicsWorld::updateAabbs() {
  // What is active: simulated bodies awake, with the satellites that follow them, and the
  // code-moved things kept awake. Renewed in the world's order, as Bullet does.
  _visit.clear();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (!body->isActive()) continue;
    _visit.push_back(body);
    const auto* info = static_cast<const ActorInfo*>(body->getUserPointer());
    if (!info || !info->Body) continue;
    for (const ColliderSlot* c : info->Body->Satellites) {
      if (c->Own && c->OwnInWorld && c->Own->isActive()) _visit.push_back(c->Own.get());
    }
  }
  for (ActorInfo* info : _awake) {
    if (info->Object->isActive() && info->Object->getBroadphaseHandle()) _visit.push_back(info->Object);
  }
  std::sort(_visit.begin(), _visit.end(),
            [](const btCollisionObject* a, const btCollisionObject* b) { return a->getWorldArrayIndex() < b->getWorldArrayIndex(); });
  _visit.erase(std::unique(_visit.begin(), _visit.end()), _visit.end());
#ifndef NDEBUG
  size_t active = 0;
  for (int i = 0; i < m_collisionObjects.size(); ++i) active += m_collisionObjects[i]->isActive() ? 1 : 0;
  assert(active == _visit.size() && "an active object the scene does not list");
#endif
  for (btCollisionObject* object : _visit) updateSingleAabb(object);
}

}  // namespace tb::detail
