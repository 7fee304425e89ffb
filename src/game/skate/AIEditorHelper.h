#pragma once
// Authoring: places every AI rider below this object onto the tube, turned by an extra angle.

#include "engine/Component.h"

namespace tb {

class AIEditorHelper : public Component {
 public:
  TB_COMPONENT(AIEditorHelper)

  /// For every AISkateController on this object and its children: RotationAngle +=
  /// additionalRotation, then PlaceToTube().
  void PlaceAIToTube(int additionalRotation);
};

}  // namespace tb
