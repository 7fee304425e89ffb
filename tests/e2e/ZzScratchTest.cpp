/*
 * Plays one level with the bot and prints how the marbles other than the player's are spread
 * between group, dropped, free and waiting. LVL picks the level, 13 when it is unset. The run
 * stops once the player reports finished, and the counts are printed, not checked.
 */
#include "ShippedGame.h"
#include "bot/Bot.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "physics/Rigidbody.h"
#include <cstdio>
namespace tb::e2e {
TEST(ZzScratch, Marble) {
  int level = std::atoi(std::getenv("LVL") ? std::getenv("LVL") : "13");
  ShippedGame game(level);
  World& world = game.GetWorld();
  world.Service<Bot>();
  ASSERT_TRUE(game.StartLevel());
  MarbleController* player = MarbleController::Instance().Get();
  double next = 0;
  game.RunUntil([&] {
    double t = world.GetClock().TimeSinceStart;
    if (t >= next) {
      next = t + 2.0;
      int group = 0, dropped = 0, waiting = 0, awakeFree = 0, far = 0;
      for (MarbleComponent* m : world.FindObjectsOfType<MarbleComponent>()) {
        if (m->IsPlayer()) continue;
        float d = glm::distance(m->GetTransform().Position(), player->GetTransform().Position());
        // The first matching branch wins, so each marble lands in one of the four counts; far is a
        // part of group, not a fifth.
        if (m->CanMagnet() && !m->Dropped()) { ++group; if (d > 12) ++far; }
        else if (m->Dropped()) ++dropped;
        else if (m->IsActivated() || !m->RB()->IsKinematic()) ++awakeFree;
        else ++waiting;
      }
      std::printf("t=%.0f group=%d far=%d dropped=%d free=%d waiting=%d rot=%.0f\n", t, group, far, dropped, awakeFree, waiting, player->RawRotation());
    }
    return player->Finished();
  }, 90.0f);
}
}
