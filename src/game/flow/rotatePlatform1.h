#pragma once
// Turns its object about its own y axis at a steady speed (spinning platforms and props).

#include "engine/Component.h"

namespace tb {

class rotatePlatform1 : public Component {
 public:
  TB_COMPONENT(rotatePlatform1)

  float rotateSpeed = 0.0f;  ///< degrees per second; negative turns the other way

  void VisitFields(FieldVisitor& v) override { v.Field("rotateSpeed", rotateSpeed); }
  void OnUpdate() override;
};

}  // namespace tb
