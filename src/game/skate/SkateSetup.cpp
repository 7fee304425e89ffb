/*
 * Hands the skate runner's component types to ComponentRegistry through one templated Register
 * call per type, with no state of its own.
 */
#include "game/skate/SkateSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/skate/AIEditorHelper.h"
#include "game/skate/AISkateController.h"
#include "game/skate/FollowPlayerRotation.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/RailComponent.h"
#include "game/skate/SkateRailsController.h"
#include "game/skate/SkateTubeController.h"
#include "game/skate/SpeedLinesComponent.h"

namespace tb {

// A new skate component needs its own line here and its header above, because the template call
// has to see the full type. Gates and limit triggers are on the list too, since the tube
// controller looks them up as components.
void RegisterSkateComponents() {
  ComponentRegistry::Register<SkateTubeController>();
  ComponentRegistry::Register<GateComponent>();
  ComponentRegistry::Register<ObstacleComponent>();
  ComponentRegistry::Register<LimitsTriggerComponent>();
  ComponentRegistry::Register<AISkateController>();
  ComponentRegistry::Register<AIEditorHelper>();
  ComponentRegistry::Register<SkateRailsController>();
  ComponentRegistry::Register<RailComponent>();
  ComponentRegistry::Register<SpeedLinesComponent>();
  ComponentRegistry::Register<FollowPlayerRotation>();
}

}  // namespace tb
