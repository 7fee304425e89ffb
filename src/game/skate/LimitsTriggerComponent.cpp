// PLACEHOLDER: replaced by the implementation
#include "game/skate/LimitsTriggerComponent.h"
namespace tb {
void LimitsTriggerComponent::VisitFields(FieldVisitor&) {}
}  // namespace tb
