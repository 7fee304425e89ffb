/*
 * Passes a list of variant names to the current World's Renderer service, giving 0 when there is
 * no World or Renderer.
 */
#include "render/ShaderVariantCollection.h"

#include "engine/World.h"
#include "render/Renderer.h"

namespace tb {

std::vector<std::string> ShaderVariantCollection::AllVariants() { return Renderer::VariantNames(); }

int ShaderVariantCollection::WarmUp() const {
  if (!World::HasCurrent()) return 0;
  Renderer* renderer = World::Current().FindService<Renderer>();
  return renderer ? renderer->WarmUp(Variants) : 0;
}

}  // namespace tb
