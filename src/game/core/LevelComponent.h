#pragma once
// The marker on the root of every level: its Spline is the level's main track, which the
// riders of every mode take when the level is announced.

#include "engine/Component.h"
#include "engine/SplineComponent.h"

namespace tb {

class LevelComponent : public Component {
 public:
  TB_COMPONENT(LevelComponent)

  Handle<SplineComponent> Spline;

  void VisitFields(FieldVisitor& v) override { v.Field("Spline", Spline); }
};

}  // namespace tb
