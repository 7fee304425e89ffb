#include "render/RenderAssets.h"

#include "render/Light.h"
#include "render/LineRenderer.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/ParticleSystem.h"
#include "render/RenderSettings.h"
#include "render/SplineMesh.h"

#if __has_include("engine/ComponentRegistry.h")
#include "engine/ComponentRegistry.h"
#define TB_HAS_COMPONENT_REGISTRY 1
#endif

namespace tb {

void RegisterRenderComponents() {
  RenderAssets::RegisterBuiltins();
#ifdef TB_HAS_COMPONENT_REGISTRY
  ComponentRegistry::Register<MeshFilter>();
  ComponentRegistry::Register<MeshRenderer>();
  ComponentRegistry::Register<Light>();
  ComponentRegistry::Register<RenderSettings>();
  ComponentRegistry::Register<LineRenderer>();
  ComponentRegistry::Register<ParticleSystem>();
  ComponentRegistry::Register<SplineMesh>();
#endif
}

}  // namespace tb
