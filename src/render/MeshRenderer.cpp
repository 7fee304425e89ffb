/*
 * Looks up the object's mesh filter afresh on each call.
 */
#include "render/MeshRenderer.h"

#include "engine/GameObject.h"
#include "render/MeshFilter.h"

namespace tb {

MeshFilter* MeshRenderer::GetMeshFilter() const { return GetGameObject().GetComponent<MeshFilter>(); }

}  // namespace tb
