// PLACEHOLDER: replaced by the implementation
#include "game/skate/SpeedLinesComponent.h"
namespace tb {
void SpeedLinesComponent::EnableDisable(bool) {}
void SpeedLinesComponent::OnStarted(GameEvents::Start) {}
void SpeedLinesComponent::OnCreate() {}
void SpeedLinesComponent::OnDestroyed() {}
ParticleSystem* SpeedLinesComponent::Particles() const { return nullptr; }
}  // namespace tb
