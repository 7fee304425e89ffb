// The marble levels as shipped, played headless: the autopilot gathers marbles, reaches the
// cannon and fires exactly the balls it was handed at the creature, whose health drops; the
// marbles are real spheres on the tube's mesh collider and none falls through it, even 300 of
// them rolled behind the ball over a whole level.

#include "ShippedGame.h"
#include "bot/Bot.h"
#include "game/core/MessageBusStatic.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/LevelComponent.h"
#include "game/core/Tag.h"
#include "game/marble/MarbleComponent.h"
#include "game/marble/MarbleController.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tb::e2e {
namespace {

constexpr float kTubeRadius = 4.6f;

std::vector<LevelListEntry> MarbleLevels() {
  std::vector<LevelListEntry> out;
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Mode.rfind("marble", 0) == 0) out.push_back(level);
  }
  return out;
}

int IndexOf(const std::string& name) {
  for (const LevelListEntry& level : ShippedLevels()) {
    if (level.Name == name) return level.Index;
  }
  return -1;
}

TEST(MarbleLevels, FourShipAmongTheLaterLevelsEachEndingAtTheCannon) {
  const std::vector<LevelListEntry> marble = MarbleLevels();
  ASSERT_GE(marble.size(), 4u);
  for (const LevelListEntry& level : marble) {
    EXPECT_NE(level.Mode.find("cannon ending"), std::string::npos) << level.Name << ": " << level.Mode;
    EXPECT_GT(level.Index, IndexOf("Cube1")) << level.Name << " comes before the first cube level";
  }
}

/// Marbles collected and in the group (what the finish sweep will hand over).
int GroupSize(World& world) {
  int group = 0;
  for (MarbleComponent* m : world.FindObjectsOfType<MarbleComponent>()) {
    if (!m->IsPlayer() && m->CanMagnet() && !m->Dropped() && !m->GetGameObject().IsDestroying()) ++group;
  }
  return group;
}

class BotPlaysMarbleLevel : public ::testing::TestWithParam<LevelListEntry> {};

TEST_P(BotPlaysMarbleLevel, FiresEveryBallItWasHandedAndWoundsTheCreature) {
  ShippedGame game(GetParam().Index);
  World& world = game.GetWorld();
  world.Service<Bot>();
  ASSERT_TRUE(game.StartLevel());
  const double start = world.GetClock().TimeSinceStart;
  MarbleController* player = MarbleController::Instance().Get();
  ASSERT_NE(player, nullptr);
  CannonController* cannon = world.FindObjectOfType<CannonController>();
  ASSERT_NE(cannon, nullptr);
  VoxelObjectComponent* creature = cannon->Creature();
  ASSERT_NE(creature, nullptr);
  const int before = creature->GetHealth();

  // Every marble that was ever in the group, once (a handle to a marble gone reads empty, so
  // a new marble made where an old one was is still a new one).
  std::vector<Handle<MarbleComponent>> everCollected;
  auto noteCollected = [&] {
    for (MarbleComponent* m : world.FindObjectsOfType<MarbleComponent>()) {
      if (m->IsPlayer() || !m->CanMagnet()) continue;
      const bool known = std::any_of(everCollected.begin(), everCollected.end(), [&](const Handle<MarbleComponent>& h) { return h.Get() == m; });
      if (!known) everCollected.emplace_back(m);
    }
  };

  // The run to the finish: the group as it is the frame before the ball reaches it.
  int group = 0;
  ASSERT_TRUE(game.RunUntil(
      [&] {
        noteCollected();
        if (player->Finished()) return true;
        group = GroupSize(world);
        return false;
      },
      90.0f));
  const double run = world.GetClock().TimeSinceStart - start;
  EXPECT_GE(run, 30.0) << "the run to the cannon is short";
  EXPECT_LE(run, 60.0) << "the run to the cannon is long";
  EXPECT_GT(group, 3) << "the autopilot gathered almost nothing";

  // One second later the cannon holds the ball and the group (and the marbles that joined it
  // in that second); without merging none of the group may be missing.
  ASSERT_TRUE(game.RunUntil([&] { noteCollected(); return cannon->IsActive(); }, 3.0f));
  if (player->Merge) {
    EXPECT_GE(cannon->Received(), 2) << "the group was lost on the way to the cannon";
  } else {
    EXPECT_GE(cannon->Received(), 1 + group) << "marbles of the group were lost on the way to the cannon";
  }

  bool completed = false;
  struct Watch {
    bool* Flag;
    void OnCompleted(GameEvents::Completed) { *Flag = true; }
  } watch{&completed};
  MessageBusStatic::Bus().Bind<GameEvents::Completed>(&watch, &Watch::OnCompleted);
  game.RunUntil([&] { noteCollected(); return completed; }, 240.0f);
  MessageBusStatic::Bus().UnBind<GameEvents::Completed>(&watch, &Watch::OnCompleted);
  std::printf("%s: %.1f s to the finish, %d in the group, %zu ever collected, %d balls, %d fired, health %d -> %d\n",
              GetParam().Name.c_str(), run, group, everCollected.size(), cannon->Received(), cannon->Fired(), before,
              creature->GetHealth());
  ASSERT_TRUE(completed) << "the level did not complete";
  // Each ball is a collected marble (or the player's own): none is counted twice.
  EXPECT_LE(cannon->Received(), 1 + static_cast<int>(everCollected.size()));
  // A creature worn down to its last part mid-volley ends the level itself; otherwise every
  // ball flies.
  const float last = creature->TotalDestructionThreshold * static_cast<float>(creature->GetStartHealth());
  if (static_cast<float>(creature->GetHealth()) > std::ceil(last)) {
    EXPECT_EQ(cannon->Fired(), cannon->Received());
  }
  EXPECT_LT(creature->GetHealth(), before);
}

INSTANTIATE_TEST_SUITE_P(Shipped, BotPlaysMarbleLevel, ::testing::ValuesIn(MarbleLevels()),
                         [](const ::testing::TestParamInfo<LevelListEntry>& param) { return LevelTestName(param.param); });

/// What became of a block of collected marbles rolled behind the ball over the first marble
/// level, played by the autopilot.
struct Rolled {
  bool Finished = false;
  int Checks = 0;
  int Outside = 0;       ///< marble-frames outside the tube
  float Deepest = 0.0f;  ///< the farthest outside, units
  int Kept = 0;          ///< neither knocked out nor taken by a gate at the finish
  int Behind = 0;        ///< of those, farther than the magnet reaches
  int Dropped = 0;       ///< knocked out by bumpers
  int Taken = 0;         ///< destroyed by minus gates
  double Spread = 0.0;   ///< mean distance of the kept marbles from the ball over the run
  float Widest = 0.0f;   ///< the farthest a kept marble was from the ball
};

Rolled RollMarbles(int count) {
  Rolled out;
  const std::vector<LevelListEntry> marble = MarbleLevels();
  if (marble.empty()) return out;
  ShippedGame game(marble.front().Index);
  World& world = game.GetWorld();
  world.Service<Bot>();
  if (!game.StartLevel()) return out;
  MarbleController* player = MarbleController::Instance().Get();
  const SplineComponent* track = world.FindObjectOfType<LevelComponent>()->Spline.Get();
  if (!player || !track) return out;
  EXPECT_FALSE(player->Merge) << "the first marble level keeps every marble apart";

  // The marbles in a block behind the ball, all collected: the magnet pulls them along.
  std::vector<Handle<MarbleComponent>> marbles;
  const Transform& rotator = *player->Rotator();
  const Vec3 forward = rotator.Forward(), right = rotator.Right(), up = rotator.Up();
  const Vec3 floor = player->GetTransform().Position();
  for (int i = 0; i < count; ++i) {
    const int row = i / 15, col = i % 15 - 7;
    const Vec3 at = floor - forward * (2.0f + 1.0f * static_cast<float>(row)) + right * (0.45f * static_cast<float>(col)) +
                    up * (0.6f + 0.6f * static_cast<float>(std::abs(col) / 3));
    GameObject* made = MarbleComponent::InstantiateMarble(at, {}, 0);
    if (!made) return out;
    MarbleComponent* m = made->GetComponent<MarbleComponent>();
    m->SetCanMagnet(true);
    made->SetTag(R::Tag::Player);
    marbles.emplace_back(m);
  }

  double spreadSum = 0.0;
  long spreadCount = 0;
  game.RunUntil(
      [&] {
        ++out.Checks;
        for (const Handle<MarbleComponent>& m : marbles) {
          if (!m) continue;
          const Vec3 p = m->GetTransform().Position();
          const SplineSample s = track->Project(p);
          // Past the tube's mouth the marbles roll onto the arena: only the tube is judged.
          if (s.Percent > 0.98f) continue;
          const float outside = glm::length(p - s.Position) - kTubeRadius;
          if (outside > 0.05f) {
            ++out.Outside;
            out.Deepest = std::max(out.Deepest, outside);
          }
        }
        if (player->Finished()) return true;
        // The group as it is the frame before the ball reaches the finish (from there on the
        // marbles that roll into it are handed to the cannon).
        const Vec3 ball = player->GetTransform().Position();
        out.Kept = out.Behind = out.Dropped = out.Taken = 0;
        for (const Handle<MarbleComponent>& m : marbles) {
          if (!m) {
            ++out.Taken;
          } else if (m->Dropped()) {
            ++out.Dropped;
          } else {
            ++out.Kept;
            const float d = glm::distance(m->GetTransform().Position(), ball);
            if (d > 12.0f) ++out.Behind;
            spreadSum += static_cast<double>(d);
            ++spreadCount;
            out.Widest = std::max(out.Widest, d);
          }
        }
        return false;
      },
      90.0f);
  out.Finished = player->Finished();
  out.Spread = spreadCount > 0 ? spreadSum / static_cast<double>(spreadCount) : 0.0;
  std::printf("%d marbles: %d kept to the finish, %d of them out of the magnet's reach; %d knocked out, %d taken by gates; "
              "%.2f units from the ball on average, %.2f at most\n",
              count, out.Kept, out.Behind, out.Dropped, out.Taken, out.Spread, static_cast<double>(out.Widest));
  return out;
}

TEST(MarbleLevels, ThreeHundredMarblesRollTheWholeLevelAndNoneFallsThroughTheTube) {
  const Rolled r = RollMarbles(300);
  EXPECT_TRUE(r.Finished);
  EXPECT_GT(r.Checks, 1000);
  EXPECT_EQ(r.Outside, 0) << "marbles were outside the tube " << r.Outside << " times, up to " << r.Deepest << " units";
}

TEST(MarbleLevels, AGroupOfFiftyStaysTogetherRoundTheBends) {
  const Rolled r = RollMarbles(50);
  EXPECT_TRUE(r.Finished);
  EXPECT_EQ(r.Outside, 0);
  // Bumpers and minus gates take some; of the others none is left behind by the rolling.
  EXPECT_EQ(r.Kept + r.Dropped + r.Taken, 50);
  EXPECT_GT(r.Kept, 5);
  EXPECT_LE(r.Behind, 1) << "the group fell apart on the way";
  EXPECT_LT(r.Spread, 3.5) << "the group spread over the track";
  EXPECT_LT(r.Widest, 10.0f);
}

}  // namespace
}  // namespace tb::e2e
