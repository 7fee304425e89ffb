// How a cube level ends: the finish completes it, a fail volume fails it, the guard at the end
// is absorbed by a player cube as big as its number and fails a smaller one. Only the player
// cube counts, each end speaks once, and nothing speaks after the run has ended. The tint that
// colours cubes by their number.

#include "CubeRig.h"

#include "game/core/Progression.h"
#include "game/cube/CubeFailVolume.h"
#include "game/cube/CubeFinish.h"
#include "game/cube/CubeGuard.h"
#include "game/cube/CubeTint.h"

namespace tb::test {
namespace {

class CubeEndsTest : public CubeTest {
 protected:
  CubeEndsTest() {
    SaveData::Progression saved;
    saved.CurrentLevel = 9;
    SaveData::Progression::Save(saved);
  }

  /// A static trigger volume across the track at `z`, carrying component T.
  template <typename T>
  T& Volume(float z, const std::string& name = "Volume") {
    GameObject& o = world->CreateObject(name);
    o.GetTransform().SetPosition({0.0f, 0.0f, z});
    BoxCollider& box = o.AddComponent<BoxCollider>();
    box.SetSize({12.0f, 12.0f, 1.0f});
    box.SetIsTrigger(true);
    return o.AddComponent<T>();
  }

  /// Rides until an end-of-run event, for at most `seconds`; then as the game manager does,
  /// play stops.
  bool RideUntilEnd(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
      if (!events.Failed.empty() || !events.Completed.empty()) {
        manager->SetState(GameStateEnum::Menu);
        return true;
      }
      Frames(1);
    }
    return false;
  }

  CubeRunEvents events;
};

TEST_F(CubeEndsTest, TheFinishCompletesAndAFailVolumeFailsTheRunOnceForThePlayerCubeOnly) {
  struct Case {
    const char* Name;
    bool Fails;
  };
  for (const Case c : {Case{"finish", false}, Case{"fail volume", true}}) {
    SCOPED_TRACE(c.Name);
    ais.clear();
    Build();
    events.Failed.clear();
    events.Completed.clear();
    // An AI cube rides through first and ends nothing.
    AddAI(kPlayerZ + 15.0f, [](AICubeController& a) {
      a.RotationLimits = {60.0f, 60.0f};
      a.DefaultForwardSpeed = 30.0f;
    });
    if (c.Fails) {
      Volume<CubeFailVolume>(kPlayerZ + 30.0f);
    } else {
      Volume<CubeFinish>(kPlayerZ + 30.0f);
    }
    AnnounceLevel();
    Seconds(1.0f);
    EXPECT_TRUE(events.Failed.empty() && events.Completed.empty()) << "the AI cube passed without an end";
    ASSERT_TRUE(RideUntilEnd(3.0f));
    EXPECT_EQ(events.Failed, c.Fails ? std::vector<int>{9} : std::vector<int>{});
    EXPECT_EQ(events.Completed, c.Fails ? std::vector<int>{} : std::vector<int>{9});
    manager->SetState(GameStateEnum::Playing);  // even if play went on, the piece spoke once
    Seconds(1.0f);
    EXPECT_EQ(events.Failed.size() + events.Completed.size(), 1u);
  }
}

TEST_F(CubeEndsTest, AfterTheRunHasEndedTheFinishStaysSilent) {
  Build();
  CubeFinish& finish = Volume<CubeFinish>(kPlayerZ + 5.0f);
  AnnounceLevel();
  Frames(1);
  manager->SetState(GameStateEnum::Menu);  // a guard failed the run a step before
  Collider& playerCollider = *model->GetGameObject().GetComponent<BoxCollider>();
  finish.OnTriggerEnter(playerCollider);
  EXPECT_TRUE(events.Completed.empty());
}

TEST_F(CubeEndsTest, TheGuardLetsAPlayerAsBigAsItsNumberAbsorbItAndFailsASmallerOne) {
  struct Case {
    int Player, Guard;
    bool Passes;
  };
  for (const Case c : {Case{300, 250, true}, Case{300, 300, true}, Case{300, 301, false}}) {
    SCOPED_TRACE(::testing::Message() << c.Player << " meets a guard of " << c.Guard);
    ais.clear();
    Build({.StartSize = c.Player});
    events.Failed.clear();
    events.Completed.clear();
    GameObject& guardObject = world->CreateObject("Guard");
    guardObject.GetTransform().SetPosition({0.0f, 0.0f, kPlayerZ + 10.0f});
    guardObject.AddComponent<BoxCollider>().SetSize({12.0f, 12.0f, 4.0f});
    TextLabel& guardLabel = world->CreateObject("Number", &guardObject.GetTransform()).AddComponent<TextLabel>();
    world->BeginCreationBatch();
    CubeGuard& guard = guardObject.AddComponent<CubeGuard>();
    guard.Number = c.Guard;
    guard.NumberText = &guardLabel;
    world->EndCreationBatch();
    EXPECT_EQ(guardLabel.GetText(), std::to_string(c.Guard));
    AnnounceLevel();

    const Handle<CubeGuard> met(&guard);  // reads empty once an absorbed guard is gone
    for (int i = 0; i < 100 && met && !met->Met(); ++i) Frames(1);
    EXPECT_TRUE(!met || met->Met());
    EXPECT_EQ(player->GetNumber(), c.Passes ? c.Player + c.Guard : c.Player);
    EXPECT_EQ(!met, c.Passes) << "an absorbed guard goes";
    EXPECT_EQ(events.Failed, c.Passes ? std::vector<int>{} : std::vector<int>{9});
    EXPECT_TRUE(events.Completed.empty()) << "getting past the guard is not the finish";
  }
}

TEST_F(CubeEndsTest, TheTintColoursACubeByItsNumberAndFollowsItsGrowth) {
  Build({.StartSize = 100});
  CubeTint& tint = playerObject->AddComponent<CubeTint>();
  tint.Renderer = model->GetGameObject().GetComponent<MeshRenderer>();
  const auto white = std::make_shared<Material>("White");
  tint.Renderer->SetSharedMaterial(white.get());
  tint.Colors.ColorKeys = {{0.0f, Color(0, 0, 1, 1)}, {1.0f, Color(1, 0, 0, 1)}};
  tint.LowNumber = 100;
  tint.HighNumber = 300;
  EXPECT_EQ(tint.ColorFor(50), Color(0, 0, 1, 1)) << "below the range: its start";
  EXPECT_EQ(tint.ColorFor(5000), Color(1, 0, 0, 1)) << "above it: its end";
  Frames(1);
  EXPECT_EQ(tint.Renderer->DrawnColor(), Color(0, 0, 1, 1));
  player->Grow(100);
  Frames(1);
  const Color half = tint.Renderer->DrawnColor();
  EXPECT_NEAR(half.r, 0.5f, 1e-3f);
  EXPECT_NEAR(half.b, 0.5f, 1e-3f);
  EXPECT_FALSE(tint.Renderer->HasMaterialInstance()) << "an override keeps the shared material";

  tint.LowNumber = tint.HighNumber = 100;  // no span: one colour
  EXPECT_EQ(tint.ColorFor(0), Color(1, 0, 0, 1));
}

TEST_F(CubeEndsTest, AgainstThePlayerTheTintKeepsAbsorbableCubesInTheFirstHalfOfItsColours) {
  Build({.StartSize = 100});
  AICubeParts& ai = AddAI(kPlayerZ + 300.0f, [](AICubeController& a) { a.StartSizeRange = {1.5f, 1.5f}; });
  CubeTint& tint = ai.Object->AddComponent<CubeTint>();
  tint.Renderer = ai.Model->GetGameObject().GetComponent<MeshRenderer>();
  const auto white = std::make_shared<Material>("White");
  tint.Renderer->SetSharedMaterial(white.get());
  // Green up to the middle, red from just after it.
  tint.Colors.ColorKeys = {{0.0f, Color(0, 1, 0, 1)}, {0.5f, Color(0, 1, 0, 1)}, {0.501f, Color(1, 0, 0, 1)}, {1.0f, Color(1, 0, 0, 1)}};
  tint.CompareWithPlayer = true;
  EXPECT_EQ(tint.ColorFor(100, 100), Color(0, 1, 0, 1)) << "as big as the player: absorbable";
  EXPECT_EQ(tint.ColorFor(101, 100), Color(1, 0, 0, 1));
  Frames(1);
  EXPECT_EQ(tint.Renderer->DrawnColor(), Color(1, 0, 0, 1)) << "150 against 100";
  player->Grow(60);
  Frames(1);
  EXPECT_EQ(tint.Renderer->DrawnColor(), Color(0, 1, 0, 1)) << "the player outgrew it";
}

}  // namespace
}  // namespace tb::test
