#pragma once
// Marks a scene object that a scene picker lists; no behaviour.

#include "engine/Component.h"

namespace tb {

class SceneSelectionComponent : public Component {
 public:
  TB_COMPONENT(SceneSelectionComponent)
};

}  // namespace tb
