// PLACEHOLDER: replaced by the implementation
#include "game/skate/SkateTubeController.h"
namespace tb {
void SkateTubeController::VisitFields(FieldVisitor&) {}
float SkateTubeController::GetRotation() const { return 0; }
float SkateTubeController::CalculateSizeFromNumber(int) { return 1; }
void SkateTubeController::SetNumber(int, int, bool) {}
void SkateTubeController::GrowPlayer(int, bool) {}
void SkateTubeController::GrowSkate(int, bool) {}
void SkateTubeController::Handle2048(int, bool) {}
void SkateTubeController::GrowTest(int) {}
void SkateTubeController::SetPlayerColor(int) {}
void SkateTubeController::HandleGate(Collider&, GateComponent&) {}
void SkateTubeController::Fail(bool, bool) {}
void SkateTubeController::OnLevelLoaded(GameEvents::LevelLoaded) {}
void SkateTubeController::OnCreate() {}
void SkateTubeController::OnUpdate() {}
void SkateTubeController::OnPhysicsStep() {}
void SkateTubeController::OnLateUpdate() {}
void SkateTubeController::OnTriggerEnter(Collider&) {}
void SkateTubeController::OnContactEnter(const Collision&) {}
void SkateTubeController::OnDestroyed() {}
}  // namespace tb
