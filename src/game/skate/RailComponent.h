#pragma once
// A grind rail: logs the board's contacts ("Enter: " / "Stay: " and the rail's name).

#include "engine/Component.h"

namespace tb {

class RailComponent : public Component {
 public:
  TB_COMPONENT(RailComponent)

  void OnContactEnter(const Collision& collision) override;
  void OnContactStay(const Collision& collision) override;
};

}  // namespace tb
