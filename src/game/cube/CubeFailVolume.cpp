/*
 * Turns the player cube's first entry during play into two bus messages, first the crash position
 * and then the failed level.
 */
#include "game/cube/CubeFailVolume.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/cube/CubeController.h"
#include "physics/Collider.h"

namespace tb {

void CubeFailVolume::OnTriggerEnter(Collider& other) {
  if (_hit || !CubeController::Of(other) || !GameUtils::IsPlaying(GameManager::Instance())) return;
  // Set before the sends, so a handler that leads back into this trigger finds it already spent.
  _hit = true;
  Log::Info("Fail volume {0}", GetGameObject().Name());
  MessageBusStatic::Bus().Send(GameEvents::Crashed{other.GetTransform().Position()});
  MessageBusStatic::Bus().Send(GameEvents::Failed{SaveData::Progression::Load().CurrentLevel});
}

}  // namespace tb
