#pragma once
// Switches off the mesh renderer of its object when play starts, so that a mesh authors see
// while placing (a trigger volume's box) is invisible in the game. Its collider keeps working.

#include "engine/Component.h"

namespace tb {

class HideRendererOnPlay : public Component {
 public:
  TB_COMPONENT(HideRendererOnPlay)

  void OnCreate() override;
};

}  // namespace tb
