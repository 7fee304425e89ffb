// A fresh save starts on the gentlest level: a rider nobody steers rides ten seconds of play
// without meeting a spike bed or a crate, and the autopilot finishes it.

#include "ShippedGame.h"

#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/Tag.h"
#include "game/skate/ObstacleComponent.h"
#include "game/skate/SkateTubeController.h"

namespace tb::e2e {
namespace {

TEST(FirstLevel, NothingStandsInTheWayOfAnUnsteeredRiderForTenSeconds) {
  ShippedGame game(0);
  ASSERT_TRUE(game.StartLevel());
  World& world = game.GetWorld();
  const SkateTubeController* rider = world.FindObjectOfType<SkateTubeController>();
  const LevelComponent* level = world.FindObjectOfType<LevelComponent>();
  ASSERT_NE(rider, nullptr);
  ASSERT_TRUE(level && level->Spline);
  const SplineComponent& track = *level->Spline;

  game.RunUntil([] { return false; }, 10.0f);
  ASSERT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Playing) << "the run ended within ten seconds";
  const float reached = track.Project(rider->GetTransform().Position()).Percent;
  EXPECT_GT(reached, 0.15f) << "the rider rides on by himself";
  std::vector<const GameObject*> inTheWay;
  for (const GameObject* fail : world.FindObjectsWithTag(R::Tag::Fail)) inTheWay.push_back(fail);
  for (const ObstacleComponent* crate : world.FindObjectsOfType<ObstacleComponent>()) inTheWay.push_back(&crate->GetGameObject());
  ASSERT_FALSE(inTheWay.empty());
  for (const GameObject* o : inTheWay) {
    EXPECT_GT(track.Project(o->GetTransform().Position()).Percent, reached) << o->Name() << " was met before ten seconds";
  }
}

TEST(FirstLevel, TheAutopilotFinishesIt) {
  ShippedGame game(0);
  EXPECT_EQ(game.Play(true).Outcome, "completed");
}

}  // namespace
}  // namespace tb::e2e
