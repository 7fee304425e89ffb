// The creature target: voxel ids from the hierarchy, health at start-up, wounds restored from
// the save, the health announcements and their windows, the final break-up, and the save.

#include "game/GameTestSupport.h"
#include "game/voxel/VoxelCreatureFixture.h"

#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "game/core/Progression.h"
#include "game/core/VoxelEnemyData.h"
#include "game/flow/UIHandler.h"
#include "physics/PhysicsWorld.h"

namespace tb::test {
namespace {

// Exercises the creature target from start-up to save. A test describes a block of voxels in a
// CreatureLayout, builds a VoxelCreature from it, then drives its Target directly with
// RemoveVoxel, Activate and SaveVoxelData. The runner steps the world's time so that delayed
// announcements can fall due, and `events` holds what was announced. Wounds are read from the save
// while the creature is being built, so StoreDamage has to come before that.
class VoxelTargetTest : public GameTest {
 protected:
  VoxelTargetTest() {
    Random::SetSeed(11);
    world.Service<PhysicsWorld>();
  }

  // `damage` maps a creature's number to the ids of its lost voxels; `currentEnemy` picks the
  // entry that the next creature built will restore.
  static void StoreDamage(int currentEnemy, std::map<int32_t, std::vector<int32_t>> damage) {
    SaveData::VoxelEnemyData data;
    data.Version = 2;
    data.CurrentEnemyId = currentEnemy;
    data.VoxelEnemy = std::move(damage);
    SaveData::VoxelEnemyData::Save(data);
  }

  /// Removes voxels quietly until the health reads `health`.
  static void WoundTo(VoxelCreature& creature, int health) {
    // Each removal costs one health and takes the voxel out of the map, so begin() moves on to the
    // next lowest id. A creature already at or below `health` is left as it is.
    while (creature.Target->GetHealth() > health) {
      // The voxel is taken before the removal, which erases its map entry; it is still needed
      // afterwards to be hidden.
      GameObject& voxel = *creature.Target->GetVoxels().begin()->second;
      creature.Target->RemoveVoxel(voxel, false);
      voxel.SetActive(false);
    }
  }

  World world;
  // Steps of 0.02 s, so 50 frames make a second; the frame counts in the tests rest on this. It
  // refers to `world` and must be declared after it.
  HeadlessRunner runner{world, 0.02f};
  CreatureEvents events;
};

// --- Ids and start-up --------------------------------------------------------------------------

TEST_F(VoxelTargetTest, IdsComeFromTheVoxelsPlaceInTheHierarchy) {
  CreatureLayout layout;
  layout.Size = {3, 2, 2};
  VoxelCreature creature(world, layout);
  // Layer 1 is the second group: its voxels (x first, then z) count from 20000.
  EXPECT_EQ(VoxelObjectComponent::GetId(creature.Voxel(0, 0, 0)->GetTransform()), 10000);
  // Rows are 3 wide, so x = 2 in row z = 1 has index 1 × 3 + 2 = 5 in its layer.
  EXPECT_EQ(VoxelObjectComponent::GetId(creature.Voxel(2, 0, 1)->GetTransform()), 10005);
  EXPECT_EQ(VoxelObjectComponent::GetId(creature.Voxel(1, 1, 0)->GetTransform()), 20001);
  std::vector<int> ids;
  for (const auto& [id, voxel] : creature.Target->GetVoxels()) {
    ids.push_back(id);
    EXPECT_EQ(VoxelObjectComponent::GetId(voxel->GetTransform()), id) << voxel->Name();
  }
  // Compared in the order the map is walked, so this also checks that ids ascend, which WoundTo
  // relies on for a repeatable choice.
  EXPECT_EQ(ids, (std::vector<int>{10000, 10001, 10002, 10003, 10004, 10005, 20000, 20001, 20002, 20003, 20004, 20005}));
}

TEST_F(VoxelTargetTest, AModelWithoutMarkersTakesTheRootsChildrenShownOrNot) {
  world.CreateObject("Before");  // the creature is the scene's second root
  GameObject& root = world.CreateObject("Blob");
  // These voxels hang directly under the root, so the root's own place in the scene, index 1,
  // gives the 20000.
  for (int i = 0; i < 3; ++i) {
    GameObject& voxel = world.CreateObject(fmt::format("Cube{0}", i), &root.GetTransform());
    voxel.AddComponent<BoxCollider>();
    if (i == 1) voxel.SetActive(false);
  }
  // Added last: the target gathers its voxels as it is added, and children made later would not be
  // among them.
  auto& target = root.AddComponent<VoxelObjectComponent>();
  std::vector<int> ids;
  for (const auto& [id, voxel] : target.GetVoxels()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int>{20000, 20001, 20002}));
  EXPECT_EQ(target.GetHealth(), 3) << "without markers nothing is a back voxel";
  EXPECT_TRUE(root.GetTransform().GetChild(0).GetGameObject().ActiveSelf());
}

TEST_F(VoxelTargetTest, BackVoxelsAreHiddenAndNotCounted) {
  // 120 voxels, 20 of the back row (z = 4) at the back of the model.
  CreatureLayout layout;
  layout.Size = {4, 6, 5};
  // Leaving out the top row gives 4 columns × 5 rows = 20 back voxels, and 120 - 20 = 100 health.
  layout.Back = [](glm::ivec3 at) { return at.z == 4 && at.y < 5; };
  VoxelCreature creature(world, layout);
  EXPECT_EQ(creature.Target->BackVoxels, 20);
  EXPECT_EQ(creature.Target->GetHealth(), 100);
  EXPECT_EQ(creature.Target->GetStartHealth(), 100);
  EXPECT_TRUE(log.Contains("VoxelObjectComponent: Creature start health: 100, current health: 100"));
  EXPECT_EQ(creature.Target->GetVoxels().size(), 120u) << "back voxels stay among the attached ones";
  EXPECT_FALSE(creature.Voxel(0, 0, 4)->ActiveSelf());
  EXPECT_TRUE(creature.Voxel(0, 0, 3)->ActiveSelf());
  // An impact that reaches a back voxel counts it like any other.
  creature.Target->RemoveVoxel(*creature.Voxel(0, 0, 4), false);
  // The hidden voxel was never part of the 100, yet its removal still takes one off, so health is
  // not simply a count of the visible voxels.
  EXPECT_EQ(creature.Target->GetHealth(), 99);
}

TEST_F(VoxelTargetTest, AFirstStartStoresAnEmptyDamageMap) {
  VoxelCreature creature(world, CreatureLayout{});
  const SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
  // An empty map and a missing one are different states in the save. Nothing was stored
  // beforehand, so this map comes from the creature's own start.
  ASSERT_TRUE(data.VoxelEnemy.has_value());
  EXPECT_TRUE(data.VoxelEnemy->empty());
}

TEST_F(VoxelTargetTest, SavedWoundsAreRestoredQuietlyAndUnknownIdsSkipped) {
  // The current creature is 1, so only the second entry applies. 99999 matches no voxel and costs
  // nothing: 100 - 2 = 98.
  StoreDamage(1, {{0, {10001}}, {1, {10003, 99999, 10007}}});
  CreatureLayout layout;
  layout.Size = {4, 5, 5};  // 100 voxels
  VoxelCreature creature(world, layout);
  EXPECT_EQ(creature.Target->GetHealth(), 98);
  EXPECT_EQ(creature.Target->GetStartHealth(), 100);
  EXPECT_EQ(creature.Target->GetRemovedVoxels(), (std::vector<int>{10003, 10007}));
  EXPECT_EQ(creature.Target->GetVoxels().count(10003), 0u);
  EXPECT_FALSE(creature.Voxel(3, 0, 0)->ActiveSelf()) << "10003 is hidden";
  EXPECT_FALSE(creature.Voxel(3, 0, 1)->ActiveSelf()) << "10007 is hidden";
  EXPECT_TRUE(creature.Voxel(1, 0, 0)->ActiveSelf()) << "another creature's wounds are not this one's";
  EXPECT_TRUE(log.Contains("VoxelObjectComponent: Creature start health: 100, current health: 98"));
  // Longer than both the 0.2 s announcement window and the one second before completion, so a late
  // message would be caught too.
  runner.Seconds(1.5f);
  EXPECT_TRUE(events.Health.empty()) << "restoring sends nothing";
}

TEST_F(VoxelTargetTest, EachInstanceOfTheTemplateIsATargetOfItsOwn) {
  StoreDamage(0, {{0, {10002}}});
  CreatureLayout layout;
  layout.AsTemplate = true;
  layout.Back = [](glm::ivec3 at) { return at == glm::ivec3(0, 5, 3); };
  layout.Prepare = [this](GameObject& root) {
    GameObject& neck = world.CreateTemplateObject("Neck", &root.GetTransform());
    neck.AddComponent<BoxCollider>().SetIsTrigger(true);
    // The plane refers to a child of the template. Instantiating has to redirect that reference to
    // the copy's own neck, which is checked below.
    root.AddComponent<VoxelObjectComponent>().SliceDestroyPlanes.push_back({Handle<Transform>(&neck.GetTransform())});
  };
  VoxelCreature source(world, layout);
  EXPECT_EQ(source.Target->GetHealth(), 0) << "a template runs nothing";

  GameObject& creature = world.Instantiate(*source.Root, Vec3(10.0f, 0.0f, 0.0f), Euler(0.0f, 30.0f, 0.0f));
  auto* target = creature.GetComponent<VoxelObjectComponent>();
  ASSERT_NE(target, nullptr);
  // The block has 96 voxels: one back voxel leaves 95 to start with, and the saved wound 10002
  // leaves 94.
  EXPECT_EQ(target->GetStartHealth(), 95);
  EXPECT_EQ(target->GetHealth(), 94);
  EXPECT_FALSE(creature.GetTransform().Find("Layer0/Voxel2_0_0")->GetGameObject().ActiveSelf());
  EXPECT_FALSE(creature.GetTransform().Find("Layer5/Voxel0_5_3")->GetGameObject().ActiveSelf());
  ASSERT_EQ(target->SliceDestroyPlanes.size(), 1u);
  ASSERT_TRUE(target->SliceDestroyPlanes[0].Object);
  EXPECT_TRUE(target->SliceDestroyPlanes[0].Object->IsChildOf(creature.GetTransform())) << "the copy cuts its own body";
  for (const auto& [id, voxel] : target->GetVoxels()) {
    EXPECT_TRUE(voxel->GetTransform().IsChildOf(creature.GetTransform())) << voxel->Name();
  }
  // Aimed at, it answers with its own voxels, where the copy stands.
  world.Service<PhysicsWorld>().SyncTransforms();
  // The middle of the 4 × 6 front, given in the creature's own space because the copy is moved and
  // turned. It lies where four voxels meet, so the test asks whose voxel was hit, not which one.
  const Vec3 front = creature.GetTransform().TransformPoint(Vec3(1.5f, 2.5f, -10.0f));
  Vec3 point(0.0f);
  GameObject* voxel = nullptr;
  ASSERT_TRUE(target->SphereCastVoxels(front, creature.GetTransform().Forward(), 0.3f, 50.0f, point, voxel));
  EXPECT_TRUE(voxel->GetTransform().IsChildOf(creature.GetTransform()));
  // Unit voxels are centred on whole numbers, so the front layer at z = 0 has its face at -0.5.
  EXPECT_NEAR(creature.GetTransform().InverseTransformPoint(point).z, -0.5f, 1e-3f) << "on the front face";
}

// --- Announcements -----------------------------------------------------------------------------

TEST_F(VoxelTargetTest, ActivateAnnouncesTheHealthAtOnce) {
  StoreDamage(0, {{0, {10000, 10001}}});
  CreatureLayout layout;
  layout.Size = {4, 5, 5};
  VoxelCreature creature(world, layout);
  creature.Target->Activate(0);
  ASSERT_EQ(events.Health.size(), 1u);
  // Start health, health when the window opened, health now. Nothing was removed since the start,
  // so the last two are equal, and no frame was run before the check.
  EXPECT_EQ(events.Health[0], std::make_tuple(100, 98, 98));
}

TEST_F(VoxelTargetTest, OneImpactGivesOneAnnouncementAfterAFifthOfASecond) {
  CreatureLayout layout;
  layout.Size = {4, 5, 5};
  VoxelCreature creature(world, layout);
  for (int x = 0; x < 4; ++x) {
    for (int z = 0; z < 3; ++z) {
      // Picks 10 of the 12 voxels visited: all nine with x below 3, then x = 3, z = 0, where 3 × 3
      // + 0 = 9.
      if (x * 3 + z < 10) creature.Target->RemoveVoxel(*creature.Voxel(x, 4, z), true);
    }
  }
  EXPECT_EQ(creature.Target->GetHealth(), 90);
  runner.Frames(9);  // 0.18 s
  EXPECT_TRUE(events.Health.empty());
  runner.Frames(2);
  ASSERT_EQ(events.Health.size(), 1u);
  // The window opened with the first removal, at 99; the nine that followed joined it and are seen
  // only in the last value, 90.
  EXPECT_EQ(events.Health[0], std::make_tuple(100, 99, 90));
  EXPECT_TRUE(events.Completed.empty());
  // The window has closed: the next impact opens a new one.
  creature.Target->RemoveVoxel(*creature.Voxel(0, 0, 0), true);
  runner.Seconds(0.25f);
  ASSERT_EQ(events.Health.size(), 2u);
  EXPECT_EQ(events.Health[1], std::make_tuple(100, 89, 89));
}

TEST_F(VoxelTargetTest, RemovingAVoxelTwiceCostsTwiceButIsListedOnce) {
  VoxelCreature creature(world, CreatureLayout{});
  GameObject& voxel = *creature.Voxel(1, 1, 1);
  const int start = creature.Target->GetHealth();
  creature.Target->RemoveVoxel(voxel, false);
  creature.Target->RemoveVoxel(voxel, false);
  // The second call finds the voxel already detached and still takes one health. The removed list
  // must not repeat the id, as it is what gets saved.
  EXPECT_EQ(creature.Target->GetHealth(), start - 2);
  EXPECT_EQ(creature.Target->GetRemovedVoxels().size(), 1u);
}

struct ThresholdCase {
  int StartHealth;
  int HealthBeforeHit;  ///< the notifying removal takes one more
  bool Finishes;
};

// Adds the parameter to the fixture above, so that the tests there are not repeated for every
// threshold case.
class VoxelThresholdTest : public VoxelTargetTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(VoxelThresholdTest, TheCreatureFallsApartAtTheCeilingOfTheFraction) {
  const ThresholdCase c = GetParam();
  CreatureLayout layout;
  layout.Size = {5, 4, 5};  // 100 voxels
  // Leaving one corner voxel out of the 100 gives a start health of 99.
  if (c.StartHealth == 99) layout.Keep = [](glm::ivec3 at) { return at != glm::ivec3(4, 3, 4); };
  VoxelCreature creature(world, layout);
  ASSERT_EQ(creature.Target->GetStartHealth(), c.StartHealth);
  // Quiet removals bring the health to one above the value under test; the notifying removal that
  // follows is the one that decides.
  WoundTo(creature, c.HealthBeforeHit);
  creature.Target->RemoveVoxel(*creature.Target->GetVoxels().begin()->second, true);
  // Checked before any frame runs: the break-up happens inside RemoveVoxel, and only the
  // completion message waits.
  EXPECT_EQ(creature.Target->IsDestroyed(), c.Finishes);
  runner.Seconds(1.1f);
  EXPECT_EQ(events.Completed.size(), c.Finishes ? 1u : 0u);
}

// A threshold of 0.2: 20 of 100, and 20 of 99 as well (the ceiling of 19.8).
INSTANTIATE_TEST_SUITE_P(Thresholds, VoxelThresholdTest,
                         ::testing::Values(ThresholdCase{100, 22, false}, ThresholdCase{100, 21, true},
                                           ThresholdCase{99, 22, false}, ThresholdCase{99, 21, true}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& param) {
                           // Names such as Start99HitAt21 must be unique and made of letters,
                           // digits or underscores for GoogleTest to accept them.
                           return fmt::format("Start{0}HitAt{1}", param.param.StartHealth, param.param.HealthBeforeHit);
                         });

TEST_F(VoxelTargetTest, TheFinalBreakUpSetsEveryVoxelLooseAndCompletesAfterASecond) {
  SaveData::Progression progression;
  // The level number comes back in the completion message, so a value other than the default 0
  // shows that it was read from the save.
  progression.CurrentLevel = 4;
  SaveData::Progression::Save(progression);
  CreatureLayout layout;
  layout.Size = {5, 4, 5};
  VoxelCreature creature(world, layout);
  WoundTo(creature, 21);
  // Handles are copied first because the break-up empties the map, and the voxels could not be
  // found through it afterwards.
  std::vector<Handle<GameObject>> attached;
  for (const auto& [id, voxel] : creature.Target->GetVoxels()) attached.push_back(voxel);
  ASSERT_EQ(attached.size(), 21u);
  creature.Target->RemoveVoxel(*attached.front(), true);
  EXPECT_TRUE(creature.Target->IsDestroyed());
  EXPECT_TRUE(creature.Target->GetVoxels().empty());
  EXPECT_TRUE(creature.Target->GetRemovedVoxels().empty());
  // The 20 still attached each cost one more: 0 - 20.
  EXPECT_EQ(creature.Target->GetHealth(), -20);
  // Starts at 1 because entry 0 is the voxel that the hit itself removed; the rest were let go by
  // the break-up.
  for (size_t i = 1; i < attached.size(); ++i) {
    const auto* body = attached[i]->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->IsKinematic()) << attached[i]->Name() << " is set loose";
  }
  runner.Seconds(0.9f);
  // The usual 0.2 s window is long past, so this shows that a finishing hit holds its health
  // message back as well, until the completion.
  EXPECT_TRUE(events.Health.empty());
  runner.Seconds(0.2f);
  ASSERT_EQ(events.Health.size(), 1u);
  // The window opened at 20, after the hit took one from 21; the last value is the health after
  // the break-up.
  EXPECT_EQ(events.Health[0], std::make_tuple(100, 20, -20));
  EXPECT_EQ(events.Completed, (std::vector<int>{4}));
  // Finished: later impacts find nothing.
  EXPECT_TRUE(creature.Target->GetVoxels().empty());
}

TEST_F(VoxelTargetTest, TheWindowEndsWithTheTarget) {
  VoxelCreature creature(world, CreatureLayout{});
  creature.Target->RemoveVoxel(*creature.Voxel(0, 0, 0), true);
  // The removal above left an announcement waiting. Destroying the creature must cancel it, and
  // half a second is well past its 0.2 s.
  world.Destroy(*creature.Root);
  runner.Seconds(0.5f);
  EXPECT_TRUE(events.Health.empty());
}

// --- Save --------------------------------------------------------------------------------------

TEST_F(VoxelTargetTest, SavingKeepsTheWoundsUnderTheCreatureBeingFought) {
  StoreDamage(3, {{3, {10000, 55555}}, {7, {10001}}});
  VoxelCreature creature(world, CreatureLayout{});
  creature.Target->Activate(3);
  creature.Target->RemoveVoxel(*creature.Voxel(2, 0, 0), false);
  creature.Target->RemoveVoxel(*creature.Voxel(3, 0, 0), false);
  // Clears the start-up messages, so the line found below was written by the save.
  log.Clear();
  // The method is looked up by its name as text, so renaming it without its registration would
  // compile and fail only here.
  ASSERT_TRUE(creature.Target->Call("SaveVoxelData")) << "the completion screen saves by name";
  const SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
  EXPECT_EQ(data.CurrentEnemyId, 3);
  ASSERT_TRUE(data.VoxelEnemy.has_value());
  // 10000 was restored at start-up and the other two were removed here. The list is rebuilt from
  // voxels the creature really lost, which is why 55555 goes.
  EXPECT_EQ(data.VoxelEnemy->at(3), (std::vector<int32_t>{10000, 10002, 10003})) << "the unknown id is dropped";
  EXPECT_EQ(data.VoxelEnemy->at(7), (std::vector<int32_t>{10001}));
  // The first 3 is the creature's number, the second the count of saved wounds.
  EXPECT_TRUE(log.Contains("VoxelObjectComponent: Creature saved data: 3, 3"));
}

TEST_F(VoxelTargetTest, SavingABeatenCreatureMovesOnToTheNextOne) {
  StoreDamage(2, {{2, {10000}}, {5, {10001}}});
  CreatureLayout layout;
  layout.Size = {5, 4, 5};
  VoxelCreature creature(world, layout);
  creature.Target->Activate(2);
  WoundTo(creature, 21);
  creature.Target->RemoveVoxel(*creature.Target->GetVoxels().begin()->second, true);
  ASSERT_TRUE(creature.Target->IsDestroyed());
  log.Clear();
  creature.Target->SaveVoxelData();
  const SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
  // Beating creature 2 stores 2 + 1 = 3 as the current one, and the entry for 2 is erased, not
  // kept as an empty list. Wounds of other creatures stay.
  EXPECT_EQ(data.CurrentEnemyId, 3);
  ASSERT_TRUE(data.VoxelEnemy.has_value());
  EXPECT_EQ(data.VoxelEnemy->count(2), 0u);
  EXPECT_EQ(data.VoxelEnemy->at(5), (std::vector<int32_t>{10001}));
  EXPECT_TRUE(log.Contains("VoxelObjectComponent: Creature saved data: 3, 0"));
}

TEST_F(VoxelTargetTest, TheCompletionScreenSavesTheWounds) {
  GameObject& screens = world.CreateObject("UI");
  screens.AddComponent<UIHandler>().AutoStartGame = false;
  VoxelCreature creature(world, CreatureLayout{});
  // Gives the UI a frame to start before the completion message is sent.
  runner.Frames(1);
  creature.Target->RemoveVoxel(*creature.Voxel(0, 0, 1), false);
  // The save is read straight after this with no frame in between, so the wounds must be stored
  // while the message is being delivered.
  MessageBusStatic::Bus().Send(GameEvents::Completed{0});
  const SaveData::VoxelEnemyData data = SaveData::VoxelEnemyData::Load();
  ASSERT_TRUE(data.VoxelEnemy.has_value());
  // Activate was not called, so the wounds go under creature 0. Rows are 4 wide, which makes (0,
  // 0, 1) index 4.
  EXPECT_EQ(data.VoxelEnemy->at(0), (std::vector<int32_t>{10004}));
}

TEST_F(VoxelTargetTest, TheNextCreatureOfTheSameNumberComesBackWounded) {
  {
    // A world of its own, gone at the end of the block, so the wound can reach the second creature
    // only through the save.
    World first;
    first.Service<PhysicsWorld>();
    VoxelCreature creature(first, CreatureLayout{});
    creature.Target->Activate(0);
    // Layer 2, row 3, x = 1: the saved id is 30000 + 3 × 4 + 1 = 30013, which finds the same place
    // in the new creature.
    creature.Target->RemoveVoxel(*creature.Voxel(1, 2, 3), true);
    creature.Target->SaveVoxelData();
  }
  VoxelCreature again(world, CreatureLayout{});
  EXPECT_FALSE(again.Voxel(1, 2, 3)->ActiveSelf());
  EXPECT_EQ(again.Target->GetHealth(), again.Target->GetStartHealth() - 1);
}

}  // namespace
}  // namespace tb::test
