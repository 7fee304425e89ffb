#pragma once
// Draws the mesh of the object's MeshFilter with its material. Renderers that show the same
// mesh with the same material look are drawn together in one instanced call, each with its
// own transform and colour; renderers that keep still are combined into chunk meshes (see
// StaticBatcher).

#include "render/RendererComponent.h"

#include <cstdint>

namespace tb {

class MeshFilter;
class StaticBatcher;

class MeshRenderer : public RendererComponent {
 public:
  TB_COMPONENT(MeshRenderer)
  MeshRenderer() = default;
  // A copy is a renderer of its own: it starts with no place among the combined chunks.
  MeshRenderer(const MeshRenderer& other) : RendererComponent(other) {}

  /// The mesh filter on the same object, or null.
  MeshFilter* GetMeshFilter() const;

 private:
  friend class StaticBatcher;
  // Where the batcher keeps this renderer's state (checked against the batcher's own record).
  const StaticBatcher* _batcher = nullptr;
  uint32_t _batchSlot = 0;
  uint32_t _batchGeneration = 0;
};

}  // namespace tb
