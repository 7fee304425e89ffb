/*
 * Logs the shader count, then warms the collection up; an unset handle skips both.
 */
#include "game/flow/StartupHandler.h"

#include "engine/Log.h"

namespace tb {

void StartupHandler::OnFirstFrame() {
  if (!WarmupShaderCollection) return;
  Log::Info("Warming up " + std::to_string(WarmupShaderCollection->ShaderCount()) + " shaders");
  WarmupShaderCollection->WarmUp();
}

}  // namespace tb
