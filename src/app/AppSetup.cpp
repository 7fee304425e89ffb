#include "app/AppSetup.h"

#include "app/DemoRide.h"
#include "engine/ComponentRegistry.h"
#include "engine/ContentPaths.h"
#include "engine/OwnerTimers.h"
#include "engine/RoutineRunner.h"
#include "engine/TweenManager.h"
#include "engine/World.h"
#include "game/flow/GameSetup.h"
#include "physics/PhysicsComponents.h"
#include "physics/PhysicsWorld.h"
#include "render/CameraBrain.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderAssets.h"
#include "render/RenderComponents.h"
#include "render/ui/UiEventSystem.h"

namespace tb {

void RegisterAppContent() {
  RegisterEngineComponents();
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterGameTags();
  RegisterGameComponents();
  RegisterGameAssets();
  ComponentRegistry::Register<DemoRide>();
  RenderAssets::LoadContent(ContentPaths::Dir());
}

}  // namespace tb

namespace tb {

void MakeGameServices(World& world) {
  world.Service<OwnerTimers>();
  world.Service<TweenManager>();
  world.Service<RoutineRunner>();
  world.Service<PhysicsWorld>();
  world.Service<CameraBrain>();
  world.Service<UiEventSystem>();
}

}  // namespace tb
