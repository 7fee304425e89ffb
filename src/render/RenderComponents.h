#pragma once
// Makes the render layer's components known to scene and template files by type name.

namespace tb {

/// Registers MeshFilter, MeshRenderer, Light, RenderSettings, LineRenderer, ParticleSystem and
/// SplineMesh, and the built-in render assets (RenderAssets::RegisterBuiltins).
void RegisterRenderComponents();

}  // namespace tb
