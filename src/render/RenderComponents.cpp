/*
 * Registers the component types that draw, light or set up a scene. The built-in meshes, textures
 * and materials are added first, so they are already in the registry when the component types are
 * registered.
 */
#include "render/RenderComponents.h"

#include "engine/ComponentRegistry.h"
#include "render/Light.h"
#include "render/LineRenderer.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/ParticleSystem.h"
#include "render/RenderAssets.h"
#include "render/RenderSettings.h"
#include "render/SplineMesh.h"


namespace tb {

void RegisterRenderComponents() {
  RenderAssets::RegisterBuiltins();
  ComponentRegistry::Register<MeshFilter>();
  ComponentRegistry::Register<MeshRenderer>();
  ComponentRegistry::Register<Light>();
  ComponentRegistry::Register<RenderSettings>();
  ComponentRegistry::Register<LineRenderer>();
  ComponentRegistry::Register<ParticleSystem>();
  ComponentRegistry::Register<SplineMesh>();
}

}  // namespace tb
