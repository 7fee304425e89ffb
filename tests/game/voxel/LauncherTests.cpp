// The skate launcher: which creature it puts into the level, how it aims along the launch
// point, how the launch point follows the rider, and the shot with the level's completion;
// and the whole ending as the rider rides through the aim and launch triggers.

#include "VoxelEndingScene.h"

#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/voxel/ProjectileMath.h"

#include "VecExpect.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tb::test {
namespace {

VoxelAssets& Assets() {
  static VoxelAssets assets;  // outlives every World of the tests
  return assets;
}

/// The angle of the turn from one rotation to the other, in degrees.
float DegreesBetween(Quat a, Quat b) { return 2.0f * glm::degrees(std::acos(std::min(1.0f, std::abs(glm::dot(a, b))))); }

struct HealthEvents {
  std::vector<GameEvents::HealthChanged> Seen;
  HealthEvents() { MessageBusStatic::Bus().Bind<GameEvents::HealthChanged>(this, &HealthEvents::On); }
  ~HealthEvents() { MessageBusStatic::Bus().UnBind<GameEvents::HealthChanged>(this, &HealthEvents::On); }
  HealthEvents(const HealthEvents&) = delete;
  HealthEvents& operator=(const HealthEvents&) = delete;
  void On(GameEvents::HealthChanged e) { Seen.push_back(e); }
};

class LauncherTest : public SkateRiderTest {
 protected:
  LauncherTest() {
    SaveData::Progression saved;
    saved.CurrentLevel = 4;
    SaveData::Progression::Save(saved);
  }

  static void SaveEnemy(int current, SaveData::VoxelEnemyData::DamageMap damage = {}) {
    SaveData::VoxelEnemyData record;
    record.Version = 2;
    record.CurrentEnemyId = current;
    record.VoxelEnemy = std::move(damage);
    SaveData::VoxelEnemyData::Save(record);
  }

  /// Three creature templates of `voxels` voxels each, named Creature0 .. Creature2, and the
  /// launcher that puts one of them at `creatureAt`.
  LauncherParts Launcher(Vec3 launchPoint, Vec3 creatureAt, const std::vector<Vec3>& voxels = Block(2, 2, 2)) {
    return BuildLauncher(W(), launchPoint, creatureAt, [&](LauncherParts& p) {
      for (int i = 0; i < 3; ++i) {
        p.Launcher->VoxelObjects.emplace_back(&CreatureTemplate(W(), Assets(), "Creature" + std::to_string(i), voxels));
      }
    });
  }

  /// The rider passes a trigger named `name` of the voxel ending.
  void Pass(const std::string& name) {
    Player().OnTriggerEnter(Volume(name, "VoxelFinishTriggers", Vec3(0.0f, 0.0f, 500.0f), Vec3(1.0f)));
  }

  static int Shown(const TrajectoryPredictor& p) {
    int n = 0;
    for (const auto& m : p.Markers()) n += m && m->ActiveSelf();
    return n;
  }

  static std::vector<int32_t> Ids(int count) {
    std::vector<int32_t> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 10000);
    return ids;
  }
};

TEST_F(LauncherTest, CreatureNumbersPastTheLastTemplateWrapAround) {
  const struct {
    int Saved;
    const char* Expected;
  } cases[] = {{5, "Creature2(Clone)"}, {3, "Creature0(Clone)"}, {1, "Creature1(Clone)"}, {-1, "Creature0(Clone)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Saved);
    Build();
    SaveEnemy(c.Saved);
    LauncherParts p = Launcher({0, 0, 0}, {0, 0, 30});
    ASSERT_NE(p.Launcher->Creature(), nullptr);
    EXPECT_EQ(p.Launcher->Creature()->GetGameObject().Name(), c.Expected);
    EXPECT_EQ(p.Launcher->CurrentEnemyId(), c.Saved);
    ExpectVecNear(p.Launcher->Creature()->GetTransform().Position(), Vec3(0, 0, 30));
  }
}

TEST_F(LauncherTest, ADeadCreatureIsSkippedAndTheNextNumberSaved) {
  Build();
  SaveEnemy(0, {{0, Ids(8)}});
  LauncherParts p = Launcher({0, 0, 0}, {0, 0, 30});
  EXPECT_TRUE(log.Contains("Couldn't instantiate proper voxel character, retrying", LogLevel::Error));
  EXPECT_FALSE(log.Contains("Couldn't instantiate proper voxel character", LogLevel::Error));
  EXPECT_EQ(SaveData::VoxelEnemyData::Load().CurrentEnemyId, 1);
  EXPECT_EQ(p.Launcher->CurrentEnemyId(), 1);
  Frames(1);
  EXPECT_EQ(W().Find("Creature0(Clone)"), nullptr) << "the dead one is removed";
  ASSERT_NE(W().Find("Creature1(Clone)"), nullptr);
  EXPECT_EQ(p.Launcher->Creature()->GetHealth(), 8);
}

TEST_F(LauncherTest, TwoDeadCreaturesInARowLeaveTheLevelWithoutOne) {
  Build();
  SaveEnemy(0, {{0, Ids(8)}, {1, Ids(8)}});
  LauncherParts p = Launcher({0, 0, 0}, {0, 0, 30});
  EXPECT_EQ(log.Count("Couldn't instantiate proper voxel character, retrying"), 1);
  EXPECT_EQ(log.Count("Couldn't instantiate proper voxel character"), 1);
  EXPECT_EQ(SaveData::VoxelEnemyData::Load().CurrentEnemyId, 2);
  Frames(1);
  EXPECT_TRUE(W().FindObjectsOfType<VoxelObjectComponent>().empty());
  EXPECT_EQ(p.Launcher->Creature(), nullptr);

  // The ending still runs: the shot flies at nothing in particular and the level completes.
  Pass("Aim");
  Frames(2);
  Pass("Launch");
  EXPECT_TRUE(p.Launcher->HasShot());
  Seconds(3.1f);
  EXPECT_EQ(events.Completed, std::vector<int>{4});
}

TEST_F(LauncherTest, TheFirstTiltedCastThatReachesTheCreatureWins) {
  Build();
  SaveEnemy(0);
  // One voxel 30 ahead, as low as a cast tilted 10 degrees down (the fifth cast) points.
  const Vec3 start(0.0f, 2.0f, 0.0f);
  const Vec3 voxelAt(0.0f, 2.0f - 30.0f * std::tan(10.0f * Deg2Rad), 30.0f);
  LauncherParts p = Launcher(start, voxelAt, {Vec3(0.0f)});
  const Quat before = p.LaunchPoint->LocalRotation();
  Frames(1);

  // The sequence the search makes: radius 0.25 + 0.1 i, tilted 2.5 i degrees, from one point.
  const LayerMask mask = LayerMask::Of(kVoxelLayer);
  const auto cast = [&](int i) {
    return Physics::SphereCast(start, 0.25f + 0.1f * static_cast<float>(i), Euler(2.5f * static_cast<float>(i), 0.0f, 0.0f) * Axis::Forward,
                               100.0f, mask);
  };
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(cast(i)) << "cast " << i << " must miss in this fixture";
  const auto fifth = cast(4);
  ASSERT_TRUE(fifth);

  Pass("Aim");
  EXPECT_TRUE(p.Launcher->IsAiming());
  Frames(1);
  EXPECT_EQ(p.Launcher->CastCount(), 5);
  ASSERT_NE(p.Launcher->Target(), nullptr);
  EXPECT_EQ(p.Launcher->Target(), &fifth->Object->GetTransform());
  ExpectVecNear(p.Launcher->HitPoint(), fifth->Point, 1e-3f);
  const Quat after = p.LaunchPoint->LocalRotation();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.z, before.z);
  EXPECT_EQ(after.w, before.w);
  EXPECT_GT(Shown(*p.Predictor), 0) << "the flight to the hit point is shown";
}

TEST_F(LauncherTest, TheLaunchPointFollowsTheRiderAndCastsOnlyWhenHeMoves) {
  Build();
  SaveEnemy(0);
  LauncherParts p = Launcher({0.0f, 2.0f, 0.0f}, {-3.0f, 0.0f, 30.0f}, Block(6, 4, 2));
  Pass("Aim");
  Frames(2);
  ASSERT_NE(p.Launcher->Target(), nullptr);
  const int afterFirstSearch = p.Launcher->CastCount();
  EXPECT_GT(afterFirstSearch, 0);
  Frames(10);
  EXPECT_EQ(p.Launcher->CastCount(), afterFirstSearch) << "the rider holds still: the old aim holds";

  // A fifth of the screen is 20 degrees of drag, one unit of sideways offset at the end.
  Finger().PressAt(0.5f);
  Frames(1);
  Finger().MoveTo(0.7f);
  Frames(1);
  Finger().Release();
  Frames(1);
  EXPECT_NEAR(Player().GetEndLevelOffset(), 1.0f, 1e-4f);
  EXPECT_NEAR(p.LaunchPoint->LocalPosition().x, 1.0f, 1e-4f);
  EXPECT_NEAR(p.LaunchPoint->EulerAngles().y, 3.0f, 1e-3f);
  const int afterMove = p.Launcher->CastCount();
  EXPECT_GT(afterMove, afterFirstSearch) << "a move searches again";
  Frames(5);
  EXPECT_EQ(p.Launcher->CastCount(), afterMove);
}

TEST_F(LauncherTest, OneShotSeatsTheRiderOnTheBodyAndCompletesThreeSecondsLater) {
  Build();
  SaveEnemy(0);
  HealthEvents health;
  LauncherParts p = Launcher({0.0f, 2.0f, 0.0f}, {-2.0f, -2.0f, 30.0f}, Block(5, 5, 4));
  p.Launcher->ExplosionDestroyRadius = {0.8f};  // a small dent: the creature stays alive
  Pass("Aim");
  Frames(2);
  const Vec3 aim = p.Launcher->HitPoint();
  const Vec3 start = p.LaunchPoint->Position();

  const Quat facing = rig->rider->GetTransform().Rotation();
  Pass("Launch");
  EXPECT_FALSE(Player().IsTubeMovementEnabled());
  EXPECT_TRUE(p.Launcher->HasShot());
  EXPECT_FALSE(p.Launcher->IsAiming());
  EXPECT_TRUE(p.EndCam->ActiveSelf());
  EXPECT_EQ(Shown(*p.Predictor), 0);
  ASSERT_EQ(health.Seen.size(), 1u) << "the creature is activated: its health bar shows";
  EXPECT_EQ(health.Seen[0].MaxHealth, 100);
  Transform* seat = rig->rider->GetTransform().Parent();
  ASSERT_NE(seat, nullptr);
  EXPECT_EQ(seat->GetGameObject().Name(), "LaunchedBody(Clone)");
  ExpectVecNear(rig->rider->GetTransform().LocalPosition(), Vec3(0.0f));
  ExpectVecNear(seat->Position(), start);
  ExpectVecNear(seat->GetGameObject().GetComponent<Rigidbody>()->Velocity(), ProjectileMath::ArcLaunchVelocity(start, aim, -0.009f), 1e-3f);

  // Exact frames of 1/64 s: the level completes in the frame that reaches 3 s, not before.
  const float frame = 1.0f / 64.0f;
  for (int i = 0; i < 19; ++i) W().Frame(frame);
  EXPECT_LT(DegreesBetween(rig->rider->GetTransform().Rotation(), facing), 1.0f)
      << "the rider turns only after 0.3 s";
  for (int i = 19; i < 64; ++i) W().Frame(frame);
  p.Launcher->Shoot(Player());  // a second launch does nothing
  EXPECT_EQ(W().FindObjectsOfType<CannonProjectileComponent>().size(), 1u);
  for (int i = 64; i < 191; ++i) {
    W().Frame(frame);
    if (i == 83) {  // 1.3 s: the turn to face sideways, 0.3 s late and 1 s long, is done
      EXPECT_LT(DegreesBetween(rig->rider->GetTransform().Rotation(), Euler(0.0f, 90.0f, 0.0f)), 2.0f);
    }
  }
  EXPECT_TRUE(events.Completed.empty());
  W().Frame(frame);
  EXPECT_EQ(events.Completed, std::vector<int>{4});
  for (int i = 0; i < 192; ++i) W().Frame(frame);
  EXPECT_EQ(events.Completed.size(), 1u);
  EXPECT_TRUE(events.Failed.empty());
  EXPECT_GT(p.Launcher->Creature()->GetHealth(), 20) << "still alive: only the launcher completed the level";
}

TEST_F(LauncherTest, AShotWithoutAimingFliesAtTheMiddleOfACreature) {
  Build();
  SaveEnemy(0);
  LauncherParts p = Launcher({0.0f, 2.0f, 0.0f}, {10.0f, 0.0f, 30.0f}, Block(3, 3, 3));
  Pass("Launch");
  ASSERT_NE(p.Launcher->Target(), nullptr);
  EXPECT_EQ(p.Launcher->Target(), &p.Launcher->Creature()->GetTransform());
  ExpectVecNear(p.Launcher->HitPoint(), Vec3(11.0f, 1.0f, 31.0f), 1e-3f);
}

// The whole ending, driven only by the rider riding through the two triggers.
TEST_F(LauncherTest, TheRiderIsAimedLaunchedAndBreaksOnTheCreatureWithoutFailing) {
  Build({.Use2048 = true});
  SaveEnemy(0);
  const float frame = 1.0f / 64.0f;
  LauncherParts p = Launcher({0.0f, -2.5f, 62.0f}, {-3.0f, -6.0f, 90.0f}, Block(7, 6, 3));
  p.Launcher->ExplosionDestroyRadius = {2.5f};
  Volume("AimTrigger", "VoxelFinishTriggers", {0.0f, -3.5f, 50.0f}, {20.0f, 20.0f, 1.0f});
  Volume("LaunchTrigger", "VoxelFinishTriggers", {0.0f, -3.5f, 60.0f}, {20.0f, 20.0f, 1.0f});
  VoxelObjectComponent& creature = *p.Launcher->Creature();
  const int startHealth = creature.GetHealth();

  int frames = 0;
  while (!p.Launcher->IsAiming() && frames < 200) W().Frame(frame), ++frames;
  ASSERT_TRUE(p.Launcher->IsAiming());
  EXPECT_TRUE(Player().InEndLevelMode());
  W().Frame(frame);
  EXPECT_GT(Shown(*p.Predictor), 0);

  while (!p.Launcher->HasShot() && frames < 400) W().Frame(frame), ++frames;
  ASSERT_TRUE(p.Launcher->HasShot());
  const double shotAt = W().GetClock().TimeSinceStart;
  Transform* seat = rig->rider->GetTransform().Parent();
  ASSERT_NE(seat, nullptr);

  // In flight the rider rides the body; at the creature he breaks up and the creature too.
  for (int i = 0; i < 20; ++i) W().Frame(frame);
  ASSERT_FALSE(Player().HasFailed());
  EXPECT_GT(seat->Position().z, 64.0f) << "the body flies";
  ExpectVecNear(rig->rider->GetTransform().Position(), seat->Position(), 1e-3f);
  double completedAt = -1.0;
  for (int i = 0; i < 64 * 6; ++i) {
    W().Frame(frame);
    if (completedAt < 0.0 && !events.Completed.empty()) completedAt = W().GetClock().TimeSinceStart;
  }
  EXPECT_TRUE(Player().HasFailed()) << "the rider broke into his ragdoll on the creature";
  EXPECT_TRUE(rig->ragdoll->GetGameObject().ActiveSelf());
  EXPECT_LT(creature.GetHealth(), startHealth);
  EXPECT_TRUE(events.Failed.empty());
  ASSERT_EQ(events.Completed, std::vector<int>{4});
  EXPECT_NEAR(completedAt - shotAt, 3.0, static_cast<double>(frame) + 1e-6);
}

}  // namespace
}  // namespace tb::test
