#pragma once
// A marker volume whose flags tell the riders passing it to change their allowed angle,
// switch splines, get on or off the rails, wake AI riders or make those ahead grow. It has no
// behaviour of its own: the riders' trigger handlers read it from the volume's rigid body.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/SplineComponent.h"

#include <vector>

namespace tb {

class LimitsTriggerComponent : public Component {
 public:
  TB_COMPONENT(LimitsTriggerComponent)

  bool AIAdjustTrigger = false;
  bool RailsEnter = false;
  bool RailsExit = false;
  bool RailsSwitch = false;
  Handle<SplineComponent> SwithcSpline;  ///< the spline taken on a switch (the name levels use)
  Vec2 Limits{-85.0f, 85.0f};
  bool activateAI = false;
  /// The AI riders woken here (objects with an AISkateController; the tube mode reads them).
  std::vector<Handle<GameObject>> ActivateSkaters;

  /// Acts once for the player: his handlers test and set it.
  bool Triggered() const { return _triggered; }
  void SetTriggered(bool triggered) { _triggered = triggered; }

  void VisitFields(FieldVisitor& v) override;

 private:
  bool _triggered = false;
};

}  // namespace tb
