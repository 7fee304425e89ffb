// PLACEHOLDER: replaced by the implementation
#include "game/skate/AISkateController.h"
namespace tb {
void AISkateController::VisitFields(FieldVisitor&) {}
void AISkateController::SetNumber() {}
void AISkateController::GrowSkate(int) {}
void AISkateController::SetPlayerColor(int) {}
void AISkateController::Fail(Vec3) {}
void AISkateController::DestroyAI() {}
void AISkateController::HandleGate(Collider&, GateComponent&) {}
void AISkateController::PlaceToTube() {}
void AISkateController::OnLevelLoaded(GameEvents::LevelLoaded) {}
void AISkateController::OnCreate() {}
void AISkateController::OnFirstFrame() {}
void AISkateController::OnUpdate() {}
void AISkateController::OnPhysicsStep() {}
void AISkateController::OnLateUpdate() {}
void AISkateController::OnTriggerEnter(Collider&) {}
void AISkateController::OnDestroyed() {}
}  // namespace tb
