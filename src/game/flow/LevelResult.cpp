/*
 * Works out the completion card's figure and caption from whichever mode objects the world holds.
 * Bus messages drive it: the load message records the creature's health and the board's length,
 * and completion writes the texts by comparing the present state with those baselines. Health
 * changes after completion write them again. The load message has to come first, or damage and
 * board growth have nothing to be measured from.
 */
#include "game/flow/LevelResult.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/cube/CubeController.h"
#include "game/skate/SkateTubeController.h"
#include "game/spline_skater/PlayerController2.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/VoxelEnemySpawner.h"
#include "game/voxel/VoxelObjectComponent.h"

#include <fmt/format.h>

#include <algorithm>

namespace tb {

void LevelResult::VisitFields(FieldVisitor& v) {
  v.Field("Value", Value);
  v.Field("Caption", Caption);
}

void LevelResult::OnCreate() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.Bind<GameEvents::LevelLoaded>(this, &LevelResult::OnLevelLoaded);
  bus.Bind<GameEvents::HealthChanged>(this, &LevelResult::OnHealthChanged);
  bus.Bind<GameEvents::Completed>(this, &LevelResult::OnComplete);
}

void LevelResult::OnDestroyed() {
  MessageBus& bus = MessageBusStatic::Bus();
  bus.UnBind<GameEvents::LevelLoaded>(this, &LevelResult::OnLevelLoaded);
  bus.UnBind<GameEvents::HealthChanged>(this, &LevelResult::OnHealthChanged);
  bus.UnBind<GameEvents::Completed>(this, &LevelResult::OnComplete);
}

// The tube rider is asked first; when there is one, its board is the answer even if null, and the
// skater is not tried.
Transform* LevelResult::Board() const {
  World& world = GetWorld();
  if (auto* rider = world.FindObjectOfType<SkateTubeController>()) return rider->SkateBoard.Get();
  if (auto* skater = world.FindObjectOfType<PlayerController2>()) return skater->SkateBoard.Get();
  return nullptr;
}

void LevelResult::OnLevelLoaded(GameEvents::LevelLoaded) {
  // The launcher or the cannon's arena has put the saved creature in while the level was made.
  World& world = GetWorld();
  VoxelObjectComponent* creature = nullptr;
  if (auto* launcher = world.FindObjectOfType<SkateLauncher>()) creature = launcher->Creature();
  if (auto* spawner = world.FindObjectOfType<VoxelEnemySpawner>(); spawner && !creature) creature = spawner->Creature();
  _creature = creature;
  _healthAtLoad = creature ? creature->GetHealth() : 0;
  const Transform* board = Board();
  // Zero stands for no board, and Describe then skips the length figure.
  _boardAtLoad = board ? board->LocalScale().z : 0.0f;
}

void LevelResult::OnHealthChanged(GameEvents::HealthChanged) {
  // Debris still falling after the card came up keeps counting.
  if (_completed) Write();
}

void LevelResult::OnComplete(GameEvents::Completed) {
  _completed = true;
  Write();
}

void LevelResult::Write() {
  const Figure figure = Describe();
  if (UIText* value = Value.Get()) value->SetText(figure.Value);
  if (UIText* caption = Caption.Get()) caption->SetText(figure.Caption);
}

LevelResult::Figure LevelResult::Describe() const {
  World& world = GetWorld();
  const VoxelObjectComponent* creature = _creature.Get();
  // With 1000 health at load and 197 left the damage is 803; a creature above its starting health,
  // or one that is gone, gives 0.
  const int damage = creature ? std::max(0, _healthAtLoad - creature->GetHealth()) : 0;
  // Tested before the creature alone, whose branch would return without the ball counts.
  if (const auto* cannon = world.FindObjectOfType<CannonController>()) {
    return {fmt::format("{0}", damage), fmt::format("CREATURE DAMAGE, {0} OF {1} BALLS FIRED", cannon->Fired(), cannon->Received())};
  }
  if (creature) return {fmt::format("{0}", damage), "CREATURE DAMAGE"};
  if (const auto* cube = world.FindObjectOfType<CubeController>()) return {fmt::format("{0}", cube->GetNumber()), "YOUR NUMBER"};
  if (const auto* rider = world.FindObjectOfType<SkateTubeController>()) {
    // The number is an exponent: 9 shows 512. The clamp keeps the shift within a signed 64-bit
    // value.
    if (rider->Use2048) return {fmt::format("{0}", 1LL << std::clamp(rider->GetNumber(), 0, 62)), "YOUR NUMBER"};
    if (rider->UseSkaterSize) return {fmt::format("{0}", rider->GetNumber()), "YOUR NUMBER"};
  }
  // A rider with neither flag set gets here too. A board of 1.5 at load and 3.6 now gives x2.4.
  if (const Transform* board = Board(); board && _boardAtLoad > 0.0f) {
    return {fmt::format("x{0:.1f}", board->LocalScale().z / _boardAtLoad), "BOARD LENGTH"};
  }
  return {"", ""};
}

}  // namespace tb
