// PLACEHOLDER: replaced by the implementation
#include "game/skate/ObstacleComponent.h"
namespace tb {
void ObstacleComponent::VisitFields(FieldVisitor&) {}
void ObstacleComponent::OnContactEnter(const Collision&) {}
}  // namespace tb
