/*
 * Enters the cube game's component types in ComponentRegistry, one Register call per type, so a
 * new cube component that content is to carry needs its own line here.
 */
#include "game/cube/CubeSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "game/cube/CubeFailVolume.h"
#include "game/cube/CubeFinish.h"
#include "game/cube/CubeGuard.h"
#include "game/cube/CubeTint.h"

namespace tb {

void RegisterCubeComponents() {
  ComponentRegistry::Register<CubeController>();
  ComponentRegistry::Register<AICubeController>();
  ComponentRegistry::Register<CubeFinish>();
  ComponentRegistry::Register<CubeFailVolume>();
  ComponentRegistry::Register<CubeGuard>();
  ComponentRegistry::Register<CubeTint>();
}

}  // namespace tb
