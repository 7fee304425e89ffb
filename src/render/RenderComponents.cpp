#include "render/RenderAssets.h"

namespace tb {

void RegisterRenderComponents() {
  RenderAssets::RegisterBuiltins();
}

}  // namespace tb
