/*
 * Listens for crashes from creation to destruction and spawns Effect, unrotated, at each reported
 * position; with no Effect set, a crash spawns nothing here.
 */
#include "game/flow/CrashEffect.h"

#include "engine/World.h"
#include "game/core/MessageBusStatic.h"

namespace tb {

void CrashEffect::OnCreate() { MessageBusStatic::Bus().Bind<GameEvents::Crashed>(this, &CrashEffect::OnCrashed); }

void CrashEffect::OnDestroyed() { MessageBusStatic::Bus().UnBind<GameEvents::Crashed>(this, &CrashEffect::OnCrashed); }

void CrashEffect::OnCrashed(GameEvents::Crashed message) {
  if (!Effect) return;
  GetWorld().Instantiate(*Effect, message.Position, IdentityQuat());
}

}  // namespace tb
