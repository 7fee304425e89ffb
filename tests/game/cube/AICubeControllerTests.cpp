// AI cubes: their random start numbers and sizes, steering toward random targets, the rubber
// band ahead of and behind the player, absorption by a player at least as big, and the fading
// burst of speed on every other meeting.

#include "CubeRig.h"

#include "VecExpect.h"

namespace tb::test {
namespace {

TEST_F(CubeTest, AnAICubesStartNumberIsTheRoundedUpHundredsOfItsRandomDraw) {
  Build();
  AICubeParts& fixed = AddAI(300.0f, [](AICubeController& c) { c.StartSizeRange = {1.234f, 1.234f}; });
  EXPECT_EQ(fixed.Controller->GetNumber(), 124);
  ExpectVecNear(fixed.Model->LocalScale(), Vec3(CubeController::CalculateSizeFromNumber(124)), 1e-5f);
  Frames(1);
  EXPECT_EQ(fixed.Label->GetText(), "124") << "the label is set on the first frame";

  int low = 1000, high = 0;
  for (int i = 0; i < 200; ++i) {
    const int n = AddAI(300.0f).Controller->GetNumber();
    low = std::min(low, n);
    high = std::max(high, n);
    ais.pop_back();
  }
  EXPECT_GE(low, 50);
  EXPECT_LE(high, 300);
  EXPECT_LT(low, 80) << "the draws spread over the default range";
  EXPECT_GT(high, 270);
}

TEST_F(CubeTest, ARandomColourComesFromTheGradient) {
  Build();
  AICubeParts& ai = AddAI(300.0f, [](AICubeController& c) {
    c.RandomColor = true;
    c.ColorGradient.ColorKeys = {{0.0f, Color(1, 0, 0, 1)}, {1.0f, Color(1, 0, 0, 1)}};
  });
  Frames(1);
  const auto* renderer = ai.Model->GetGameObject().GetComponent<MeshRenderer>();
  ASSERT_TRUE(renderer->HasMaterialInstance()) << "its own material, the shared one stays as authored";
  EXPECT_EQ(renderer->GetSharedMaterial()->Color, Color(1, 0, 0, 1));
}

TEST_F(CubeTest, SteersTowardARandomTargetWithinItsLimitsAtItsSideSpeed) {
  Build();
  AICubeParts& ai = AddAI(kPlayerZ, [](AICubeController& c) {
    c.RotationLimits = {20.0f, 40.0f};
    c.SideSpeed = 50.0f;
  });
  AnnounceLevel();
  Frames(1);
  const float target = ai.Controller->TargetRotation();
  EXPECT_GE(target, 20.0f);
  EXPECT_LE(target, 40.0f);
  EXPECT_NEAR(ai.Controller->CurrentRotation(), 1.0f, 1e-4f) << "50 degrees a second, a fiftieth of a second";
  Seconds(1.0f);
  const float t2 = ai.Controller->TargetRotation();
  EXPECT_GE(t2, 20.0f);
  EXPECT_LE(t2, 40.0f);
  EXPECT_GE(ai.Controller->CurrentRotation(), 20.0f) << "reached the first target within a second";
}

struct AheadCase {
  float Lead;    ///< share of the spline ahead of the player
  float Factor;  ///< of DefaultForwardSpeed
};

class AICubeAheadTest : public CubeTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(AICubeAheadTest, SlowsDownTheFurtherAheadItIs) {
  Build();
  AICubeParts& ai = AddAI(kPlayerZ + GetParam().Lead * kTrackLength);
  AnnounceLevel();
  Frames(1);
  EXPECT_NEAR(ai.Controller->ForwardSpeedNow(), 10.0f * GetParam().Factor, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Leads, AICubeAheadTest,
                         ::testing::Values(AheadCase{0.1f, 0.8f}, AheadCase{0.25f, 0.5f}, AheadCase{0.5f, 0.0f},
                                           AheadCase{0.7f, 0.0f}));

TEST_F(CubeTest, LevelWithThePlayerItWaitsUntilWellBehindThenRidesATenthFasterThanHim) {
  Build();
  player->ForwardSpeed = 12.0f;
  AICubeParts& ai = AddAI(kPlayerZ - 0.001f, {}, false);  // a hair behind: no speed of its own yet
  AnnounceLevel();
  Frames(1);
  EXPECT_EQ(ai.Controller->ForwardSpeedNow(), 0.0f);
  // The player rides away; beyond a hundredth of the spline (10 units) the AI catches up.
  Seconds(0.7f);
  EXPECT_EQ(ai.Controller->ForwardSpeedNow(), 0.0f) << "8.4 units behind: still waiting";
  Seconds(0.3f);
  EXPECT_NEAR(ai.Controller->ForwardSpeedNow(), 13.2f, 1e-4f);
  const float z = ai.Follower->Position().z;
  Seconds(1.0f);
  EXPECT_NEAR(ai.Follower->Position().z - z, 13.2f, 0.3f);
  // Woken at 10 units behind (0.83 s in), it keeps that speed once within a hundredth again:
  // 24 - 13.2 × 1.17 units behind after two seconds.
  EXPECT_NEAR(ai.Controller->DistanceToPlayer(), -0.0086f, 0.0005f);
  EXPECT_NEAR(ai.Controller->ForwardSpeedNow(), 13.2f, 1e-4f);
}

// --- Meetings ---------------------------------------------------------------------------------

TEST_F(CubeTest, APlayerAtLeastAsBigAbsorbsTheAICubeAndASmallerOneDoesNot) {
  struct Case {
    int Player, Ai;
    bool Absorbed;
  };
  for (const Case c : {Case{100, 50, true}, Case{100, 100, true}, Case{100, 125, false}}) {
    SCOPED_TRACE(::testing::Message() << c.Player << " meets " << c.Ai);
    ais.clear();
    Build({.StartSize = c.Player});
    const float range = static_cast<float>(c.Ai) / 100.0f;
    AICubeParts& ai = AddAI(kPlayerZ + 1.0f, [range](AICubeController& a) { a.StartSizeRange = {range, range}; });
    ASSERT_EQ(ai.Controller->GetNumber(), c.Ai);
    ai.Controller->OnContactEnter(ContactWith(*playerObject));
    EXPECT_EQ(player->GetNumber(), c.Absorbed ? c.Player + c.Ai : c.Player);
    EXPECT_EQ(ai.Object->IsDestroying(), c.Absorbed);
    EXPECT_EQ(ai.Controller->SpeedAddition(), c.Absorbed ? 0.0f : 10.0f) << "a bigger AI surges on";
  }
}

TEST_F(CubeTest, TheModelsScalesDecideSoAPlayerStillGrowingIsAsBigAsHeLooks) {
  Build({.StartSize = 100});
  AICubeParts& ai = AddAI(kPlayerZ + 1.0f, [](AICubeController& a) { a.StartSizeRange = {1.5f, 1.5f}; });
  player->Grow(100);  // number 200, but the model is still the size of 100
  ai.Controller->OnContactEnter(ContactWith(*playerObject));
  EXPECT_FALSE(ai.Object->IsDestroying());
  EXPECT_EQ(player->GetNumber(), 200);
  Seconds(0.3f);
  ai.Controller->OnContactEnter(ContactWith(*playerObject));
  EXPECT_TRUE(ai.Object->IsDestroying());
  EXPECT_EQ(player->GetNumber(), 350);
}

TEST_F(CubeTest, TheBurstFadesAtTwoUnitsASecondAndTwoAICubesThatMeetBothSurge) {
  Build();
  // Apart on the track, so that only the meeting told here happens.
  AICubeParts& a = AddAI(kPlayerZ + 200.0f, [](AICubeController& c) { c.StartSizeRange = {2.0f, 2.0f}; });
  AICubeParts& b = AddAI(kPlayerZ + 300.0f, [](AICubeController& c) { c.StartSizeRange = {1.0f, 1.0f}; });
  AnnounceLevel();
  a.Controller->OnContactEnter(ContactWith(*b.Object));
  b.Controller->OnContactEnter(ContactWith(*a.Object));
  EXPECT_EQ(a.Controller->SpeedAddition(), 10.0f);
  EXPECT_EQ(b.Controller->SpeedAddition(), 10.0f);
  Seconds(1.0f);
  EXPECT_NEAR(a.Controller->SpeedAddition(), 8.0f, 0.05f);
  Seconds(4.1f);
  EXPECT_LE(a.Controller->SpeedAddition(), 0.0f) << "spent after five seconds";
  EXPECT_GT(a.Controller->SpeedAddition(), -0.05f) << "a spent burst stays where it ran out";
  const float spent = a.Controller->SpeedAddition();
  Seconds(1.0f);
  EXPECT_EQ(a.Controller->SpeedAddition(), spent);

  GameObject& rock = world->CreateObject("Rock");
  rock.AddComponent<Rigidbody>().SetIsKinematic(true);
  a.Controller->OnContactEnter(ContactWith(rock));
  EXPECT_EQ(a.Controller->SpeedAddition(), spent) << "only cubes make it surge";
}

TEST_F(CubeTest, ThePlayerCatchingASmallerCubeOnItsLineAbsorbsItThroughThePhysicsWorld) {
  Build({.StartSize = 200});
  AICubeParts& ai = AddAI(kPlayerZ + 6.0f, [](AICubeController& c) {
    c.StartSizeRange = {0.8f, 0.8f};
    c.RotationLimits = {0.0f, 0.0f};  // stays on the floor, in the player's way
    c.DefaultForwardSpeed = 2.0f;
  });
  AnnounceLevel();
  const Handle<GameObject> absorbed(ai.Object);  // reads empty once the absorption takes effect
  for (int i = 0; i < 150 && absorbed; ++i) Frames(1);
  EXPECT_FALSE(absorbed);
  EXPECT_EQ(player->GetNumber(), 280);
}

}  // namespace
}  // namespace tb::test
