// PLACEHOLDER: replaced by the implementation
#include "game/skate/SkateRailsController.h"
namespace tb {
void SkateRailsController::VisitFields(FieldVisitor&) {}
void SkateRailsController::EnableRailsMovement(SplineComponent*, Transform*, Transform*, VirtualCamera*, Transform*, tb::Animator*) {}
bool SkateRailsController::IsLeftRail(std::string_view) { return false; }
void SkateRailsController::StartStopRailEffect(Vec3, bool) {}
void SkateRailsController::HideRailEffect() {}
void SkateRailsController::JumpOffRail(bool) {}
void SkateRailsController::FallFromRail() {}
void SkateRailsController::OnCreate() {}
void SkateRailsController::OnUpdate() {}
void SkateRailsController::OnPhysicsStep() {}
void SkateRailsController::OnLateUpdate() {}
void SkateRailsController::OnTriggerEnter(Collider&) {}
void SkateRailsController::OnContactEnter(const Collision&) {}
void SkateRailsController::OnContactStay(const Collision&) {}
}  // namespace tb
