#include "game/cube/CubeFinish.h"

#include "engine/Log.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/cube/CubeController.h"
#include "physics/Collider.h"

namespace tb {

void CubeFinish::OnTriggerEnter(Collider& other) {
  // After the end of the run (a guard that failed it a step earlier) the finish stays silent.
  if (_reached || !CubeController::Of(other) || !GameUtils::IsPlaying(GameManager::Instance())) return;
  _reached = true;
  Log::Info("Finish");
  MessageBusStatic::Bus().Send(GameEvents::Completed{SaveData::Progression::Load().CurrentLevel});
}

}  // namespace tb
