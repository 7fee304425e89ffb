#pragma once
// Draws the mesh of the object's MeshFilter with its material. Renderers that show the same
// mesh with the same material look are drawn together in one instanced call, each with its
// own transform and colour.

#include "render/RendererComponent.h"

namespace tb {

class MeshFilter;

class MeshRenderer : public RendererComponent {
 public:
  TB_COMPONENT(MeshRenderer)

  /// The mesh filter on the same object, or null.
  MeshFilter* GetMeshFilter() const;
};

}  // namespace tb
