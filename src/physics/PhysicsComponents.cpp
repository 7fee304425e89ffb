#include "physics/PhysicsComponents.h"

namespace tb {

void RegisterPhysicsComponents() {
  // The engine's component registry is not in this tree yet; once it is, each type goes in
  // with `ComponentRegistry::Register<T>()` from this one walk.
  ForEachPhysicsComponentType([]<typename T>() {});
}

}  // namespace tb
