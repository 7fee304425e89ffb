#pragma once
// A fail volume of a cube level: the player cube entering it while play is on fails the run,
// once. AI cubes pass through it, as they would through any trigger.

#include "engine/Component.h"

namespace tb {

class CubeFailVolume : public Component {
 public:
  TB_COMPONENT(CubeFailVolume)

  void OnTriggerEnter(Collider& other) override;

 private:
  bool _hit = false;
};

}  // namespace tb
