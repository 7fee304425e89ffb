/*
 * Plays and stops the particle effect found on its own object, starting it when the bus sends
 * Start; other code can switch it through EnableDisable.
 */
#include "game/skate/SpeedLinesComponent.h"

#include "engine/GameObject.h"
#include "game/core/MessageBusStatic.h"
#include "render/ParticleSystem.h"

namespace tb {

void SpeedLinesComponent::OnCreate() {
  _particles = Handle<ParticleSystem>(GetGameObject().GetComponent<ParticleSystem>());
  MessageBusStatic::Bus().Bind<GameEvents::Start>(this, &SpeedLinesComponent::OnStarted);
  // Off in the start screen, whatever the effect itself would do on waking.
  if (ParticleSystem* p = Particles()) p->Stop();
}

void SpeedLinesComponent::OnDestroyed() {
  // Undoes the Bind from OnCreate, so the bus holds no handler on a destroyed component.
  MessageBusStatic::Bus().UnBind<GameEvents::Start>(this, &SpeedLinesComponent::OnStarted);
}

void SpeedLinesComponent::OnStarted(GameEvents::Start) { EnableDisable(true); }

void SpeedLinesComponent::EnableDisable(bool enable) {
  // An inactive component ignores stops as well as starts.
  if (!Active) return;
  ParticleSystem* p = Particles();
  if (!p) return;
  if (enable) {
    p->Play();
  } else {
    p->Stop();
  }
}

ParticleSystem* SpeedLinesComponent::Particles() const { return _particles.Get(); }

}  // namespace tb
