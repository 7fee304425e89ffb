#pragma once
// Moves a screen element by YPosFix on tall, narrow screens (taller than twice their width),
// where the default layout would crowd it against its neighbours.

#include "engine/Component.h"

namespace tb {

class NarrowScreenUIPos : public Component {
 public:
  TB_COMPONENT(NarrowScreenUIPos)

  float YPosFix = -5.0f;  ///< world units (screen pixels on a screen-space canvas)

  void VisitFields(FieldVisitor& v) override { v.Field("YPosFix", YPosFix); }
  void OnCreate() override;
};

}  // namespace tb
