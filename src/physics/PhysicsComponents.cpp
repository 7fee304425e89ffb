/*
 * Registers each type listed by ForEachPhysicsComponentType, so new components are added there.
 */
#include "physics/PhysicsComponents.h"

#include "engine/ComponentRegistry.h"

namespace tb {

void RegisterPhysicsComponents() {
  ForEachPhysicsComponentType([]<typename T>() { ComponentRegistry::Register<T>(); });
}

}  // namespace tb
