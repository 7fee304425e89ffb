/*
 * Disables the object's MeshRenderer on creation; an object without one is left alone.
 */
#include "game/flow/HideRendererOnPlay.h"

#include "engine/GameObject.h"
#include "render/MeshRenderer.h"

namespace tb {

void HideRendererOnPlay::OnCreate() {
  if (auto* renderer = GetGameObject().GetComponent<MeshRenderer>()) renderer->SetEnabled(false);
}

}  // namespace tb
