#pragma once
// Removes its object Time seconds of game time after its first frame (effects, debris).

#include "engine/Component.h"

namespace tb {

class DestroyAfterTime : public Component {
 public:
  TB_COMPONENT(DestroyAfterTime)

  float Time = 5.0f;  ///< seconds of game time (held while the time scale is 0)

  void VisitFields(FieldVisitor& v) override { v.Field("Time", Time); }
  void OnFirstFrame() override;
};

}  // namespace tb
