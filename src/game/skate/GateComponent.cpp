// PLACEHOLDER: replaced by the implementation
#include "game/skate/GateComponent.h"
namespace tb {
void GateComponent::VisitFields(FieldVisitor&) {}
void GateComponent::OnFirstFrame() {}
void GateComponent::OnTriggerEnter(Collider&) {}
}  // namespace tb
