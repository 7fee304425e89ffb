#pragma once
// The finish volume of a cube level. The cubes send no end-of-run event of their own, so the
// level's finish does: the player cube entering it while play is on completes the level,
// once. AI cubes pass through it.

#include "engine/Component.h"

namespace tb {

class CubeFinish : public Component {
 public:
  TB_COMPONENT(CubeFinish)

  void OnTriggerEnter(Collider& other) override;

 private:
  bool _reached = false;
};

}  // namespace tb
