#pragma once
// Prepares the renderer's shaders on the game scene's first frame, so that the first gate or
// burst on screen does not stall while the driver compiles its shader.

#include "engine/Component.h"
#include "render/ShaderVariantCollection.h"

namespace tb {

class StartupHandler : public Component {
 public:
  TB_COMPONENT(StartupHandler)

  /// The shader variants to prepare; unset: nothing is prepared.
  Handle<ShaderVariantCollection> WarmupShaderCollection;

  void VisitFields(FieldVisitor& v) override { v.Field("WarmupShaderCollection", WarmupShaderCollection); }
  void OnFirstFrame() override;
};

}  // namespace tb
