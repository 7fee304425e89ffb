// PLACEHOLDER: replaced by the implementation
#include "game/skate/RailComponent.h"
namespace tb {
void RailComponent::OnContactEnter(const Collision&) {}
void RailComponent::OnContactStay(const Collision&) {}
}  // namespace tb
