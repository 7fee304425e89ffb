/*
 * Fills the registries layer by layer, then loads the render assets of one content folder, by
 * default the one ContentPaths gives. DemoRide is registered by hand here because it belongs to
 * the app, not to a lower layer.
 */
#include "app/AppSetup.h"

#include "app/DemoRide.h"
#include "engine/ComponentRegistry.h"
#include "engine/ContentPaths.h"
#include "game/flow/GameSetup.h"
#include "physics/PhysicsComponents.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderAssets.h"
#include "render/RenderComponents.h"

namespace tb {

void RegisterAppContent() { RegisterAppContent(ContentPaths::Dir()); }

void RegisterAppContent(const std::filesystem::path& contentDir) {
  RegisterEngineComponents();
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterGameTags();
  RegisterGameComponents();
  RegisterGameAssets();
  ComponentRegistry::Register<DemoRide>();
  RenderAssets::LoadContent(contentDir);
}

}  // namespace tb
