#pragma once
// Private to the physics layer: Bullet's simulation islands, numbered and filed by walking the
// simulated bodies only. Bullet's own manager (built, as Debian builds it, to number only what
// moves) still visits every collision object twice a step to tell the moving from the still
// and to mark the still ones, although a still object's mark never changes and nothing but the
// manager writes it: DynamicsWorld gives it that mark when it joins the world. The numbering
// is Bullet's (the moving objects in the world's order), so the islands, their order and their
// bodies are those Bullet would find.

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <vector>

class btRigidBody;

namespace tb::detail {

class IslandManager final : public btSimulationIslandManager {
 public:
  /// `simulated`: the world's simulated bodies (its own list, kept by the world).
  explicit IslandManager(const btAlignedObjectArray<btRigidBody*>& simulated) : _simulated(simulated) {}

  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;
  void storeIslandActivationState(btCollisionWorld* world) override;

 private:
  const btAlignedObjectArray<btRigidBody*>& _simulated;
  std::vector<btRigidBody*> _moving;  // this step's moving bodies, in the world's order
};

}  // namespace tb::detail
