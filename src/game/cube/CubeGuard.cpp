/*
 * Settles the player cube's meeting with the guard. The trigger and contact callbacks both lead
 * into Meet, so the guard works with either kind of collider. Meet acts on the first valid touch
 * and either grows the player and destroys the guard, or sends Failed.
 */
#include "game/cube/CubeGuard.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/GameUtils.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/cube/CubeController.h"
#include "physics/Collider.h"
#include "physics/Collision.h"

#include <string>

namespace tb {

void CubeGuard::VisitFields(FieldVisitor& v) {
  v.Field("Number", Number);
  v.Field("NumberText", NumberText);
}

void CubeGuard::OnCreate() {
  if (NumberText) NumberText->SetText(std::to_string(Number));
}

void CubeGuard::OnTriggerEnter(Collider& other) { Meet(other); }

void CubeGuard::OnContactEnter(const Collision& collision) {
  if (collision.OtherCollider) Meet(*collision.OtherCollider);
}

void CubeGuard::Meet(const Collider& other) {
  CubeController* player = CubeController::Of(other);
  // An AI cube or a touch outside play returns before _met is set, so the guard still waits for
  // the player.
  if (_met || !player || !GameUtils::IsPlaying(GameManager::Instance())) return;
  _met = true;
  // The numbers decide here, as both labels show them: the player reads at a glance whether
  // he has grown enough.
  if (player->GetNumber() >= Number) {
    // Equality lands here: with Number 500, a player at 500 absorbs the guard and one at 499
    // fails.
    Log::Info("Guard {0} absorbed", Number);
    player->Grow(Number);
    GetWorld().Destroy(GetGameObject());
  } else {
    Log::Info("Guard {0} is bigger than {1}", Number, player->GetNumber());
    MessageBusStatic::Bus().Send(GameEvents::Failed{SaveData::Progression::Load().CurrentLevel});
  }
}

}  // namespace tb
