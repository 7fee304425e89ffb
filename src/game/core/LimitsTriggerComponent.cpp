/*
 * Lists the marker volume's settings for field visitors; the triggered state is not among them,
 * being changed only through its setter.
 */
#include "game/core/LimitsTriggerComponent.h"

#include "engine/GameObject.h"

namespace tb {

void LimitsTriggerComponent::VisitFields(FieldVisitor& v) {
  v.Field("AIAdjustTrigger", AIAdjustTrigger);
  v.Field("RailsEnter", RailsEnter);
  v.Field("RailsExit", RailsExit);
  v.Field("RailsSwitch", RailsSwitch);
  v.Field("SwithcSpline", SwithcSpline);
  v.Field("Limits", Limits);
  v.Field("activateAI", activateAI);
  v.Field("ActivateSkaters", ActivateSkaters);
}

}  // namespace tb
