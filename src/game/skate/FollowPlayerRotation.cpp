// PLACEHOLDER: replaced by the implementation
#include "game/skate/FollowPlayerRotation.h"
namespace tb {
void FollowPlayerRotation::VisitFields(FieldVisitor&) {}
void FollowPlayerRotation::OnFirstFrame() {}
void FollowPlayerRotation::OnPhysicsStep() {}
}  // namespace tb
