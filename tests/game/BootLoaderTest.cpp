/*
 * Starts an AdditiveSceneLoader in a small World and checks its effect on saved voxel data, on the
 * analytics SDK and on scenes. The registered scenes are stubs that add their name to one list, so
 * build order and timing can be read from it. Tests call Boot and then, where game time has to
 * pass, step frames of 0.01 s.
 */
#include "GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "game/core/VoxelEnemyData.h"
#include "game/flow/AdditiveSceneLoader.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/InMemoryAnalytics.h"

namespace tb {
namespace {

using SaveData::VoxelEnemyData;

struct BootLoaderTest : test::GameTest {
  World world;
  std::shared_ptr<InMemoryAnalytics> sdk = std::make_shared<InMemoryAnalytics>();
  std::vector<std::string> built;  // scenes built, in order

  BootLoaderTest() {
    Analytics::Use(sdk);
    for (const char* name : {"game", "extra", "more"}) {
      world.RegisterScene(name, [this](World&, const std::string& n) {
        built.push_back(n);
        return true;
      });
    }
  }
  // Analytics holds the SDK in a global slot, so it is emptied here to keep this test's instance
  // from reaching the next one.
  ~BootLoaderTest() override { Analytics::Use(nullptr); }

  AdditiveSceneLoader& Boot(bool waitSdk, bool useSwitch, std::vector<std::string> extra = {}) {
    GameObject& o = world.CreateObject("Boot");
    o.SetActive(false);  // set the fields first; creation runs on activation
    auto& loader = o.AddComponent<AdditiveSceneLoader>();
    loader.WaitCorvaneSDKInit = waitSdk;
    loader.UseSceneSwitch = useSwitch;
    loader.SingleScene = "game";
    loader.ScenesToLoad = std::move(extra);
    o.SetActive(true);
    return loader;
  }
};

TEST_F(BootLoaderTest, OldVoxelDataIsResetAndCurrentDataIsLeftAlone) {
  struct Case {
    const char* Stored;
    const char* After;
    bool Reset;
  };
  const std::vector<Case> cases{
      {"", R"({"Version":2,"CurrentEnemyId":0,"VoxelEnemy":{}})", true},
      {R"({"Version":1,"CurrentEnemyId":4,"VoxelEnemy":{"4":[1,2]}})", R"({"Version":2,"CurrentEnemyId":0,"VoxelEnemy":{}})", true},
      {R"({"Version":2,"CurrentEnemyId":4,"VoxelEnemy":null})", R"({"Version":2,"CurrentEnemyId":4,"VoxelEnemy":null})", false},
      {R"({"Version":3,"CurrentEnemyId":1,"VoxelEnemy":{"1":[7]}})", R"({"Version":3,"CurrentEnemyId":1,"VoxelEnemy":{"1":[7]}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    log.Clear();
    // Prefs and log outlive a pass of the loop, so both are emptied or a case could pass on the
    // previous one's leftovers.
    Prefs::Current().DeleteAll();
    if (*c.Stored) Prefs::Current().SetString("VoxelEnemyData", c.Stored);
    // The stored value is already settled when Boot returns, with no frame run. Version 1 loses
    // its CurrentEnemyId of 4, while versions 2 and 3 come back character for character.
    Boot(true, false);
    EXPECT_EQ(Prefs::Current().GetString("VoxelEnemyData"), c.After);
    EXPECT_EQ(log.Contains("Voxel version updated, reset data"), c.Reset);
  }
}

TEST_F(BootLoaderTest, TheGameSceneFollowsTheDelayAfterTheSdkIsReady) {
  Boot(true, true);
  HeadlessRunner run(world, 0.01f);
  EXPECT_FALSE(sdk->IsReady()) << "ready comes a frame after the start, not inside it";
  run.Frames(1);
  EXPECT_TRUE(sdk->IsReady());
  EXPECT_TRUE(log.Contains("Mirelle ready"));
  run.Frames(32);  // 0.32 s
  EXPECT_TRUE(built.empty());
  // Now 34 frames after the ready frame, which places the switch between 0.32 s and 0.34 s after
  // it.
  run.Frames(2);
  EXPECT_EQ(built, (std::vector<std::string>{"game"}));
  EXPECT_EQ(world.ActiveScene()->Name, "game");
}

TEST_F(BootLoaderTest, WithoutTheSdkItSwitchesAfterTheDelayOrAddsTheListedScenesOnce) {
  Boot(false, true);
  HeadlessRunner run(world, 0.01f);
  run.Frames(34);
  EXPECT_EQ(built, (std::vector<std::string>{"game"}));
  EXPECT_FALSE(sdk->IsReady()) << "the SDK is not started";

  built.clear();
  Boot(false, false, {"extra", "game", "extra", "more"});  // "game" is loaded already
  run.Frames(1);
  // The second "extra" is dropped as well, because the first one has already been taken from the
  // list.
  EXPECT_EQ(built, (std::vector<std::string>{"extra", "more"}));
  EXPECT_TRUE(world.IsSceneLoaded("game"));
  EXPECT_TRUE(world.IsSceneLoaded("more"));
}

TEST_F(BootLoaderTest, AReadyCallbackForALoaderThatIsGoneDoesNothing) {
  AdditiveSceneLoader& loader = Boot(true, true);
  // Destroyed before any frame runs, so the SDK becomes ready with its loader gone. The 40 frames
  // (0.4 s) outlast the switch delay, so an empty list is not just an early look.
  world.Destroy(loader.GetGameObject());
  HeadlessRunner(world, 0.01f).Frames(40);
  EXPECT_TRUE(sdk->IsReady());
  EXPECT_FALSE(log.Contains("Mirelle ready"));
  EXPECT_TRUE(built.empty());
}

}  // namespace
}  // namespace tb
