// AI riders: pacing against the player's progress, waking up, steering and limit triggers,
// fail volumes, their number in the player's mode, and the fall off the board.

#include "GameTestSupport.h"

#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/SplineComponent.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/skate/AISkateController.h"
#include "game/core/GameUtils.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "render/Material.h"
#include "render/MeshRenderer.h"
#include "render/TextLabel.h"

#include <cmath>

namespace tb::test {
namespace {

// Frame counts in these tests turn into seconds through this step: 30 frames are 0.5 s, 60 frames
// are 1 s.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kTrackLength = 1000.0f;
constexpr float kPlayerZ = 100.0f;

/// Hears the Failed events of the run.
class FailedProbe : public Component {
 public:
  TB_COMPONENT(FailedProbe)
  std::vector<int> Levels;
  // The bus is reached through a static accessor and keeps a binding to this object, so each Bind
  // needs its matching UnBind when the component is destroyed.
  void OnCreate() override { MessageBusStatic::Bus().Bind<GameEvents::Failed>(this, &FailedProbe::OnFailed); }
  void OnDestroyed() override { MessageBusStatic::Bus().UnBind<GameEvents::Failed>(this, &FailedProbe::OnFailed); }
  void OnFailed(GameEvents::Failed e) { Levels.push_back(e.Level); }
};

/// A straight level along +z (1000 units, so 1 % of it is 10 units), the game manager, the
/// player's rider standing at z = 100 and AI riders on their follower rigs.
class AIRideTest : public GameTest {
 protected:
  // The fixed seed gives the random steering and start sizes the same sequence on each run. The
  // player rides on `track`, while `otherTrack` has the same shape, so tests can tell a check on
  // the spline itself from one on position.
  AIRideTest() {
    Random::SetSeed(11);
    world.Service<PhysicsWorld>();
    world.CreateObject("GameManager").AddComponent<GameManager>();
    track = &MakeSpline("Track");
    otherTrack = &MakeSpline("OtherTrack");

    GameObject& playerObject = world.CreateObject("Player");
    playerObject.SetTag(R::Tag::Player);
    playerObject.GetTransform().SetPosition(Vec3(0.0f, -3.5f, kPlayerZ));
    player = &playerObject.AddComponent<SkateTubeController>();
    player->TubeSpline = track;
  }

  // Two points and linear interpolation make progress along the spline simply z / 1000, so the
  // player at z = 100 stands at 10 %.
  SplineComponent& MakeSpline(const std::string& name) {
    auto& s = world.CreateObject(name).AddComponent<SplineComponent>();
    s.Type = SplineType::Linear;
    s.SetPoints({{{0, 0, 0}}, {{0, 0, kTrackLength}}});
    return s;
  }

  /// An AI rider at `z` on the track, his follower above him; `setup` sets fields before
  /// his creation runs. With `solid` he has a kinematic body that meets trigger volumes.
  AISkateController& MakeAI(float z, const std::function<void(AISkateController&)>& setup = {}, bool solid = false) {
    // The batch holds creation back until EndCreationBatch. The whole rig is then wired and
    // `setup` has run before the controller's creation code sees its fields. The fixture's
    // pointers (follower, board, label and the rest) are overwritten on each call, so they refer
    // to the rig made last.
    world.BeginCreationBatch();
    follower = &world.CreateObject("AIFollower");
    follower->GetTransform().SetPosition(Vec3(0.0f, 0.0f, z));
    rotator = &world.CreateObject("Rotator", &follower->GetTransform());
    aiObject = &world.CreateObject("AI");
    // The AI wears the same tag as the player's rider, so the tag alone cannot tell the two apart.
    aiObject->SetTag(R::Tag::Player);
    aiObject->GetTransform().SetPosition(Vec3(0.0f, -3.5f, z));
    model = &world.CreateObject("Model", &aiObject->GetTransform());
    board = &world.CreateObject("Board", &aiObject->GetTransform());
    // A length other than 1 lets the rails test notice if turning the board also resets its scale.
    board->GetTransform().SetLocalScale(Vec3(1.0f, 1.0f, 2.0f));
    GameObject& number = world.CreateObject("Number", &aiObject->GetTransform());
    label = &number.AddComponent<TextLabel>();
    if (solid) {
      aiObject->AddComponent<Rigidbody>().SetIsKinematic(true);
      aiObject->AddComponent<BoxCollider>();
    }
    AISkateController& ai = aiObject->AddComponent<AISkateController>();
    ai.TubeSpline = track;
    ai.TubeFollower = &follower->GetTransform();
    ai.PlayerModel = &model->GetTransform();
    ai.SkateBoard = &board->GetTransform();
    ai.NumberText = label;
    if (setup) setup(ai);
    world.EndCreationBatch();
    return ai;
  }

  /// Puts the AI rig at `z` at once (the follower leads; the body hangs below it).
  void MoveAITo(float z) {
    // Both objects have to move together. The body is a separate root object, not a child of the
    // follower, and hangs 3.5 units under it.
    follower->GetTransform().SetPosition(Vec3(0.0f, 0.0f, z));
    aiObject->GetTransform().SetPosition(Vec3(0.0f, -3.5f, z));
  }

  /// A static trigger volume across the tube at `z`.
  GameObject& Volume(const std::string& name, const char* tag, float z, bool withBody) {
    // The box is 20 units wide and high, so it reaches from -10 to 10 and covers a body at y =
    // -3.5. It is 1 unit thick: a volume at z = 110 spans 109.5 to 110.5. `withBody` adds a
    // kinematic body to the volume itself; without it the contact relies on the rider's own body,
    // as in the fail volume test.
    GameObject& v = world.CreateObject(name);
    v.SetTag(tag);
    v.GetTransform().SetPosition(Vec3(0.0f, 0.0f, z));
    if (withBody) v.AddComponent<Rigidbody>().SetIsKinematic(true);
    BoxCollider& box = v.AddComponent<BoxCollider>();
    box.SetSize(Vec3(20.0f, 20.0f, 1.0f));
    box.SetIsTrigger(true);
    return v;
  }

  void Play() { GameManager::Instance()->SetState(GameStateEnum::Playing); }
  void Frames(int n) { HeadlessRunner(world, kFrame).Frames(n); }

  World world;
  SplineComponent* track = nullptr;
  SplineComponent* otherTrack = nullptr;
  SkateTubeController* player = nullptr;
  GameObject* follower = nullptr;
  GameObject* rotator = nullptr;
  GameObject* aiObject = nullptr;
  GameObject* model = nullptr;
  GameObject* board = nullptr;
  TextLabel* label = nullptr;
};

// --- Pacing ------------------------------------------------------------------------------------

struct AheadCase {
  float Gap;          ///< AI percent minus player percent
  float SpeedFactor;  ///< of DefaultForwardSpeed
};

class AIAheadTest : public AIRideTest, public ::testing::WithParamInterface<AheadCase> {};

// The expected factor is 1 - 2 * gap, held at zero. A gap of 0.10 puts the AI at z = 200 and gives
// 0.8 * 8 = 6.4 units per second; a gap of 0.30 gives 3.2.
TEST_P(AIAheadTest, BaseSpeedFallsLinearlyToNothingAtHalfASplineAhead) {
  const AheadCase c = GetParam();
  AISkateController& ai = MakeAI(kPlayerZ + c.Gap * kTrackLength);
  ai.ActivationDistance = 30000.0f;  // woken: the distance does not matter here
  Play();
  Frames(1);
  EXPECT_NEAR(ai.ForwardSpeedNow(), 8.0f * c.SpeedFactor, 0.01f);
  EXPECT_EQ(ai.SpeedAddition(), 0.0f);
}

// The last case lies beyond the half-spline point, where the line would give -0.4, and so checks
// that the speed stops at zero instead of turning negative.
INSTANTIATE_TEST_SUITE_P(Gaps, AIAheadTest,
                         ::testing::Values(AheadCase{0.10f, 0.8f}, AheadCase{0.30f, 0.4f}, AheadCase{0.50f, 0.0f},
                                           AheadCase{0.70f, 0.0f}));

// Two separate speeds are followed here: the base speed, which is recomputed while the AI is
// ahead, and the catch-up addition, which grows while it is far behind. The start 100 units ahead
// is a 10 % gap, which sets the base speed to 6.4.
TEST_F(AIRideTest, BehindKeepsItsBaseSpeedAndFarBehindGainsCatchUpAtANetTwoUnitsPerSecondSquared) {
  AISkateController& ai = MakeAI(kPlayerZ + 100.0f);
  ai.ActivationDistance = 30000.0f;
  Play();
  Frames(1);
  ASSERT_NEAR(ai.ForwardSpeedNow(), 6.4f, 0.01f);

  MoveAITo(kPlayerZ - 20.0f);  // 2 % behind: neither speed changes
  // At 6.4 units per second the AI makes up about 3 units in these 30 frames, so it is still
  // behind the player when the speeds are read.
  Frames(30);
  EXPECT_NEAR(ai.ForwardSpeedNow(), 6.4f, 0.01f) << "the base speed stays as it was when last ahead";
  EXPECT_EQ(ai.SpeedAddition(), 0.0f);

  MoveAITo(kPlayerZ - 50.0f);  // 5 % behind: +4/s gained, -2/s lost
  // One second at +4 - 2 gives 2.0. The AI covers about 7 of the 50 units meanwhile, so it stays
  // more than 4 % behind and gains for the whole second.
  Frames(60);
  EXPECT_NEAR(ai.SpeedAddition(), 2.0f, 0.05f);
  EXPECT_NEAR(ai.ForwardSpeedNow(), 6.4f, 0.01f);

  // Ahead again the catch-up fades at 2 u/s² and stops at nothing.
  MoveAITo(kPlayerZ + 100.0f);
  // 90 frames at 2 units per second squared could remove 3.0, more than the 2.0 gained. The exact
  // zero below therefore also shows that the fade does not run on into negative values.
  Frames(90);
  EXPECT_EQ(ai.SpeedAddition(), 0.0f);
}

TEST_F(AIRideTest, OnAnotherSplineThanThePlayerTheAIHasNoBaseSpeed) {
  AISkateController& ai = MakeAI(kPlayerZ + 100.0f);
  ai.ActivationDistance = 30000.0f;
  Play();
  Frames(1);
  ASSERT_NEAR(ai.ForwardSpeedNow(), 6.4f, 0.01f);

  // Position and percentage stay the same after this swap, so the drop to zero can only come from
  // comparing the splines themselves. The second half repeats the check with the player's spline
  // changed instead.
  ai.TubeSpline = otherTrack;  // the same shape, but not the player's spline
  Frames(1);
  EXPECT_EQ(ai.ForwardSpeedNow(), 0.0f);

  ai.TubeSpline = track;
  Frames(1);
  ASSERT_GT(ai.ForwardSpeedNow(), 6.0f);
  player->TubeSpline = otherTrack;  // the player switched, the AI did not
  Frames(1);
  EXPECT_EQ(ai.ForwardSpeedNow(), 0.0f);
}

TEST_F(AIRideTest, OnlyAPlayerWithinTheActivationDistanceGivesBaseSpeedUntilATriggerWakesTheAI) {
  // The template's own distance is replaced by 30 on creation.
  AISkateController& ai = MakeAI(kPlayerZ + 40.0f, [](AISkateController& a) { a.ActivationDistance = 500.0f; });
  // The 500 from `setup` is in place before creation runs, so reading 30 here shows that creation
  // overwrites it. A test that wants another distance has to set it after MakeAI, as the pacing
  // tests do.
  EXPECT_EQ(ai.ActivationDistance, 30.0f);
  Play();
  Frames(1);
  EXPECT_EQ(ai.ForwardSpeedNow(), 0.0f) << "40 units away";

  MoveAITo(kPlayerZ + 20.0f);
  Frames(1);
  // 20 units are 2 % of the track, so the factor is 1 - 2 * 0.02 = 0.96 and the speed 7.68. At 40
  // units the same formula gives 0.92, but the distance of 30 holds the speed at zero until it is
  // raised.
  EXPECT_NEAR(ai.ForwardSpeedNow(), 8.0f * 0.96f, 0.01f) << "20 units away";

  MoveAITo(kPlayerZ + 40.0f);
  Frames(1);
  EXPECT_EQ(ai.ForwardSpeedNow(), 0.0f);
  // 30000 is far longer than the 1000-unit track, so every point of the track is within reach and
  // the distance no longer limits anything.
  ai.ActivationDistance = 30000.0f;  // what an activating limit trigger does
  Frames(1);
  EXPECT_NEAR(ai.ForwardSpeedNow(), 8.0f * 0.92f, 0.01f);
}

TEST_F(AIRideTest, NothingMovesOutsidePlay) {
  // ConstantForwardSpeed gives the full 8 units per second whatever the gap, so the zero speed
  // before Play comes from the game state and not from pacing.
  AISkateController& ai = MakeAI(kPlayerZ + 10.0f, [](AISkateController& a) { a.ConstantForwardSpeed = true; });
  Frames(30);
  EXPECT_EQ(ai.ForwardSpeedNow(), 0.0f);
  EXPECT_EQ(follower->GetTransform().Position().z, kPlayerZ + 10.0f);
  Play();
  Frames(30);
  // The tolerance of 0.25 is a little under two frames of travel, at 8 / 60 = 0.133 units each.
  // The body is allowed a similar lag behind its follower.
  EXPECT_NEAR(follower->GetTransform().Position().z, kPlayerZ + 10.0f + 8.0f * 0.5f, 0.25f) << "8 u/s for 0.5 s";
  EXPECT_NEAR(aiObject->GetTransform().Position().z, follower->GetTransform().Position().z, 0.2f);
}

// --- Level load, steering and limit triggers ----------------------------------------------------

TEST_F(AIRideTest, LevelLoadGivesTheLevelsSplineAndSnapsTheRigOntoIt) {
  // Clearing the spline in `setup` leaves the level load as the one source of a spline, so the
  // pointer compared below must have come from the LevelComponent.
  AISkateController& ai = MakeAI(50.0f, [](AISkateController& a) { a.TubeSpline = nullptr; });
  follower->GetTransform().SetPosition(Vec3(2.0f, 1.0f, 50.0f));  // off the centre line
  aiObject->GetTransform().SetPosition(Vec3(9.0f, 9.0f, 9.0f));

  // An empty level handle must leave the rig untouched: the spline stays null and the body stays
  // at its odd position (9, 9, 9).
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, {}});  // no level: nothing to ride
  EXPECT_FALSE(ai.TubeSpline);
  EXPECT_EQ(aiObject->GetTransform().Position(), Vec3(9.0f, 9.0f, 9.0f));

  LevelComponent& level = world.CreateObject("Level").AddComponent<LevelComponent>();
  level.Spline = track;
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, Handle<LevelComponent>(&level)});
  EXPECT_EQ(ai.TubeSpline.Get(), track);
  // The follower goes to the point of the spline nearest to it, so (2, 1, 50) becomes (0, 0, 50)
  // and its progress is kept. The body is then placed 3.5 below that point, wherever it stood
  // before.
  const Vec3 f = follower->GetTransform().Position();
  EXPECT_NEAR(glm::length(f - Vec3(0.0f, 0.0f, 50.0f)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::length(aiObject->GetTransform().Position() - Vec3(0.0f, -3.5f, 50.0f)), 0.0f, 1e-3f);
}

TEST_F(AIRideTest, SteeringTurnsAtSideSpeedTowardRandomTargetsInsideTheLimits) {
  AISkateController& ai = MakeAI(kPlayerZ, [](AISkateController& a) { a.RotationLimits = Vec2(-30.0f, 30.0f); });
  Play();
  std::vector<float> targets;
  float last = ai.CurrentRotation();
  for (int i = 0; i < 180; ++i) {
    Frames(1);
    // Steering is limited to 100 degrees per second, about 1.67 degrees in one frame. The small
    // extra term absorbs float rounding.
    EXPECT_LE(std::fabs(ai.CurrentRotation() - last), 100.0f * kFrame + 1e-3f) << "frame " << i;
    EXPECT_GE(ai.TargetRotation(), -30.0f);
    EXPECT_LE(ai.TargetRotation(), 30.0f);
    // The list grows only when the target differs from the last one stored, so its size counts
    // target changes and not frames.
    if (targets.empty() || targets.back() != ai.TargetRotation()) targets.push_back(ai.TargetRotation());
    last = ai.CurrentRotation();
  }
  // Between limits of -30 and 30 one turn is at most 60 degrees, or 0.6 s at full rate. The 3 s of
  // the loop leave ample room for three targets.
  EXPECT_GE(targets.size(), 3u) << "a reached target is replaced by a new one";
  // Euler angles may be read back as 350 where the controller holds -10, so the angle is folded
  // before the comparison. The 2 degrees allow for about one frame of steering between the two
  // values.
  EXPECT_NEAR(GameUtils::FoldAngle(rotator->GetTransform().LocalEulerAngles().z), ai.CurrentRotation(), 2.0f)
      << "the rotator carries the angle";
}

TEST_F(AIRideTest, FixedRotationNeverSteersButALimitTriggerExcludingItsAngleSetsItToZero) {
  GameObject& limitObject = Volume("Limit", R::Tag::LimitTrigger, kPlayerZ + 10.0f, true);
  LimitsTriggerComponent& limit = limitObject.AddComponent<LimitsTriggerComponent>();
  // The limits of -20 to 20 exclude the fixed 45 degrees. The volume's near face is at z = 109.5,
  // which the rider reaches only after the first 30 frames have been checked.
  limit.Limits = Vec2(-20.0f, 20.0f);
  AISkateController& ai = MakeAI(kPlayerZ, [](AISkateController& a) {
    a.FixedRotation = true;
    a.RotationAngle = 45.0f;
    a.ConstantForwardSpeed = true;
  }, true);
  LevelComponent& level = world.CreateObject("Level").AddComponent<LevelComponent>();
  level.Spline = track;
  // Loading the level applies the fixed RotationAngle, before play begins, both to the
  // controller's rotation and to the rotator object.
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, Handle<LevelComponent>(&level)});
  EXPECT_EQ(ai.CurrentRotation(), 45.0f);
  EXPECT_NEAR(rotator->GetTransform().LocalEulerAngles().z, 45.0f, 1e-3f);

  Play();
  Frames(30);  // 4 units on, short of the volume
  EXPECT_EQ(ai.CurrentRotation(), 45.0f) << "a fixed angle is never steered";
  EXPECT_EQ(ai.TargetRotation(), 0.0f);

  // Stopping at 114 puts the rig well past the volume. The 10 units from z = 104 take 1.25 s at 8
  // units per second, so the 3 s limit is not reached in a normal run.
  HeadlessRunner(world, kFrame).RunUntil([&] { return follower->GetTransform().Position().z > kPlayerZ + 14.0f; }, 3.0f);
  EXPECT_EQ(ai.RotationLimits, Vec2(-20.0f, 20.0f));
  // An excluded fixed angle goes to zero, not to the nearest limit, which would be 20. The AI also
  // takes over the trigger's limits.
  EXPECT_EQ(ai.CurrentRotation(), 0.0f);
  EXPECT_NEAR(GameUtils::FoldAngle(rotator->GetTransform().LocalEulerAngles().z), 0.0f, 1e-3f);
  EXPECT_FALSE(limit.Triggered()) << "the mark is the player's";
  Frames(30);
  EXPECT_EQ(ai.CurrentRotation(), 0.0f);
}

TEST_F(AIRideTest, RailsTriggersSwitchTheSplineAndTurnTheBoardEveryPass) {
  GameObject& enter = Volume("RailsIn", R::Tag::LimitTrigger, kPlayerZ + 5.0f, true);
  LimitsTriggerComponent& in = enter.AddComponent<LimitsTriggerComponent>();
  in.RailsEnter = true;
  in.RailsSwitch = true;
  // The new spline lies exactly over the old one, so the rider keeps going straight on to the exit
  // volume after the switch.
  in.SwithcSpline = otherTrack;
  GameObject& exit = Volume("RailsOut", R::Tag::LimitTrigger, kPlayerZ + 10.0f, true);
  exit.AddComponent<LimitsTriggerComponent>().RailsExit = true;
  AISkateController& ai = MakeAI(kPlayerZ, [](AISkateController& a) { a.ConstantForwardSpeed = true; }, true);
  Play();

  HeadlessRunner runner(world, kFrame);
  // The rig is read 2 units past the centre of the entry volume, about 0.25 s of riding, by which
  // time the board's quarter turn must be finished. The exit is read the same way, with the yaw
  // folded so that 359.9 counts as -0.1.
  runner.RunUntil([&] { return follower->GetTransform().Position().z > kPlayerZ + 7.0f; }, 3.0f);
  EXPECT_EQ(ai.TubeSpline.Get(), otherTrack);
  EXPECT_NEAR(board->GetTransform().LocalEulerAngles().y, 90.0f, 0.5f) << "balancing sideways on the rails";
  EXPECT_NEAR(board->GetTransform().LocalScale().z, 2.0f, 1e-4f);

  runner.RunUntil([&] { return follower->GetTransform().Position().z > kPlayerZ + 12.0f; }, 3.0f);
  EXPECT_NEAR(GameUtils::FoldAngle(board->GetTransform().LocalEulerAngles().y), 0.0f, 0.5f);
}

// No level is loaded in this test, so the 4 in the event can only come from the saved progression.
// The run also has to leave Playing, which shows as the Menu state.
TEST_F(AIRideTest, AnAIInAFailVolumeFailsTheRunWithTheSavedLevel) {
  SaveData::Progression progression;
  progression.CurrentLevel = 4;
  ASSERT_TRUE(SaveData::Progression::Save(progression));
  FailedProbe& probe = world.CreateObject("Probe").AddComponent<FailedProbe>();
  Volume("Pit", R::Tag::Fail, kPlayerZ + 5.0f, false);
  MakeAI(kPlayerZ, [](AISkateController& a) { a.ConstantForwardSpeed = true; }, true);
  Play();
  // The volume is 5 units ahead, about 0.6 s at constant speed. The run stops in the frame of the
  // first event, so the list compared below also shows that this frame sent a single one.
  HeadlessRunner(world, kFrame).RunUntil([&] { return !probe.Levels.empty(); }, 2.0f);
  EXPECT_EQ(probe.Levels, std::vector<int>{4});
  EXPECT_EQ(GameManager::Instance()->GetState(), GameStateEnum::Menu);
}

// --- Number in the player's mode ---------------------------------------------------------------

class AI2048Test : public AIRideTest {
 protected:
  // Each table has five entries, indices 0 to 4, with different values throughout, so a wrong
  // index shows up in the sizes and the materials. The fixture's shared pointers own the
  // materials, because the player's lists are filled from raw pointers.
  AI2048Test() {
    player->Use2048 = true;
    player->SkateSizes = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f};
    player->PlayerSizes = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    for (int i = 0; i < 5; ++i) {
      for (auto* list : {&playerMats, &numberMats, &skateMats}) list->push_back(std::make_shared<Material>("M" + std::to_string(i)));
      player->PlayerMatList.emplace_back(playerMats.back().get());
      player->NumberMatList.emplace_back(numberMats.back().get());
      player->SkateMatList.emplace_back(skateMats.back().get());
    }
  }

  /// An AI with his renderers: body, number mesh, board (and its two extra meshes), ragdoll number.
  AISkateController& MakeColouredAI(int startSize) {
    return MakeAI(kPlayerZ, [&](AISkateController& a) {
      a.StartSize = startSize;
      a.PlayerMat = &model->AddComponent<MeshRenderer>();
      a.NumberMat = &world.CreateObject("NumberMesh", &aiObject->GetTransform()).AddComponent<MeshRenderer>();
      a.SkateMat = &board->AddComponent<MeshRenderer>();
      // The order of creation matters: these become children 0, 1 and 2 of the board. The first
      // two must take the board's colour and the third must keep its own.
      for (const char* name : {"Deck", "Wheels", "Sticker"}) {
        world.CreateObject(name, &board->GetTransform()).AddComponent<MeshRenderer>();
      }
      GameObject& ragdoll = world.CreateObject("Ragdoll", &aiObject->GetTransform());
      ragNumber = &world.CreateObject("RagNumber", &ragdoll.GetTransform()).AddComponent<MeshRenderer>();
      a.RagNumberMat = ragNumber;
    });
  }

  std::vector<std::shared_ptr<Material>> playerMats, numberMats, skateMats;
  MeshRenderer* ragNumber = nullptr;
};

// The number is stored as an exponent and the label shows two to that power, so exponent 3 reads
// "8". Requests are held between 0 and 3, although the tables go up to index 4: asking for 4 or 9
// gives 3, and asking for -2 gives 0.
TEST_F(AI2048Test, AnAIAskedForTheTopStepsStaysOneBelowTheBoardTablesLastEntry) {
  struct Case {
    int Asked;
    int Exponent;
    const char* Label;
  };
  Handle<MeshRenderer> ragNumberHandle;
  AISkateController* ai = nullptr;
  for (const Case c : {Case{4, 3, "8"}, Case{-2, 0, "1"}, Case{2, 2, "4"}, Case{3, 3, "8"}, Case{9, 3, "8"}}) {
    if (!ai) {
      ai = &MakeColouredAI(c.Asked);  // the first case goes through the start size
      // The handle is taken before the first colouring and later reads as empty once its renderer
      // has been destroyed, where the raw pointer would be left dangling.
      ragNumberHandle = ragNumber;
      Frames(1);
    } else {
      // In this mode the argument is the exponent to take, not an amount to add. Added to the 3 of
      // the case before, -2 would give 1 instead of the expected 0.
      ai->GrowSkate(c.Asked);
    }
    // Six frames are 0.1 s, twice the length of the tweens, so the scales can be compared with the
    // table values themselves.
    Frames(6);  // the tweens take 0.05 s
    const auto i = static_cast<size_t>(c.Exponent);
    EXPECT_EQ(ai->GetNumber(), c.Exponent) << "asked " << c.Asked;
    EXPECT_EQ(label->GetText(), c.Label) << "asked " << c.Asked;
    EXPECT_FLOAT_EQ(board->GetTransform().LocalScale().z, player->SkateSizes[i]) << "asked " << c.Asked;
    EXPECT_FLOAT_EQ(aiObject->GetTransform().LocalScale().x, player->PlayerSizes[i]) << "asked " << c.Asked;
    EXPECT_EQ(ai->PlayerMat->GetSharedMaterial(), playerMats[i].get());
    EXPECT_EQ(ai->NumberMat->GetSharedMaterial(), numberMats[i].get());
    EXPECT_EQ(ai->SkateMat->GetSharedMaterial(), skateMats[i].get());
    Transform& b = board->GetTransform();
    EXPECT_EQ(b.GetChild(0).GetGameObject().GetComponent<MeshRenderer>()->GetSharedMaterial(), skateMats[i].get());
    EXPECT_EQ(b.GetChild(1).GetGameObject().GetComponent<MeshRenderer>()->GetSharedMaterial(), skateMats[i].get());
    EXPECT_NE(b.GetChild(2).GetGameObject().GetComponent<MeshRenderer>()->GetSharedMaterial(), skateMats[i].get())
        << "only the board's first two meshes share its colour";
    EXPECT_FALSE(ragNumberHandle) << "the ragdoll's number mesh goes with the first colour";
  }
}

TEST_F(AIRideTest, SizeAndBoardOnlyModesSetTheLabelAndTheBoard) {
  player->UseSkaterSize = true;
  // Equal ends take the chance out of the start size: a range of 2 to 2 gives the number 200.
  AISkateController& sized = MakeAI(kPlayerZ, [](AISkateController& a) { a.StartSizeRange = Vec2(2.0f, 2.0f); });
  Frames(1);
  EXPECT_EQ(sized.GetNumber(), 200);
  EXPECT_EQ(label->GetText(), "200");
  EXPECT_FLOAT_EQ(aiObject->GetTransform().LocalScale().x, SkateTubeController::CalculateSizeFromNumber(200));

  player->UseSkaterSize = false;
  // The mode flag is cleared before this AI is made. From here on `label` and `board` belong to
  // the second rig, not to the one checked above.
  AISkateController& boardOnly = MakeAI(kPlayerZ + 5.0f);
  Frames(1);
  EXPECT_FALSE(label->GetGameObject().ActiveSelf()) << "no number to show";
  struct Case {
    float Z;
    int Amount;
    float Expected;
  };
  // Each unit of the amount changes the board's length by 0.3, with a floor of 0.2. So 1.0 + 3 *
  // 0.3 = 1.9, while 1.0 - 0.9 = 0.1 and 2.0 - 3.0 = -1.0 both end at 0.2. An amount of zero keeps
  // 0.5.
  for (const Case c : {Case{2.0f, -10, 0.2f}, Case{1.0f, 3, 1.9f}, Case{1.0f, -3, 0.2f}, Case{0.5f, 0, 0.5f}}) {
    board->GetTransform().SetLocalScale(Vec3(1.0f, 1.0f, c.Z));
    boardOnly.GrowSkate(c.Amount);
    Frames(15);
    EXPECT_NEAR(board->GetTransform().LocalScale().z, c.Expected, 1e-4f) << c.Z << " + " << c.Amount;
    EXPECT_EQ(boardOnly.GetNumber(), 0);
  }
}

// --- Falling off -------------------------------------------------------------------------------

TEST_F(AIRideTest, FailThrowsTheRagdollAndTheBoardOnceAndStopsTheAI) {
  GameObject* ragdoll = nullptr;
  std::vector<Rigidbody*> parts;
  AISkateController& ai = MakeAI(kPlayerZ, [&](AISkateController& a) {
    a.ConstantForwardSpeed = true;
    ragdoll = &world.CreateObject("Ragdoll", &aiObject->GetTransform());
    // The ragdoll waits inactive under the AI until the fall, when it takes the place of the
    // walking model. Its two boxes are 0.6 apart and 0.2 wide, so they do not touch each other.
    ragdoll->SetActive(false);
    for (float x : {-0.3f, 0.3f}) {
      GameObject& part = world.CreateObject("Part", &ragdoll->GetTransform());
      part.GetTransform().SetLocalPosition(Vec3(x, 1.0f, 0.0f));
      part.AddComponent<BoxCollider>().SetSize(Vec3(0.2f));
      parts.push_back(&part.AddComponent<Rigidbody>());
    }
    board->AddComponent<BoxCollider>().SetSize(Vec3(0.3f, 0.1f, 0.5f));
    a.RagdollModel = &ragdoll->GetTransform();
    a.ModelCharacterRoot = &model->GetTransform();
  }, true);
  Play();
  Frames(10);
  // The height is read before the fall because Fail lifts the ragdoll by 0.5 as it lets it go.
  const float ragdollY = ragdoll->GetTransform().Position().y;

  ai.Fail(Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_FALSE(ai.IsEnabled());
  EXPECT_FALSE(ai.Enabled()) << "no more updates";
  EXPECT_FALSE(label->GetGameObject().ActiveSelf());
  EXPECT_FALSE(model->ActiveSelf());
  EXPECT_TRUE(ragdoll->ActiveSelf());
  // Both the ragdoll and the board must leave the AI's hierarchy, so that physics moves them
  // freely instead of the rig carrying them along.
  EXPECT_EQ(ragdoll->GetTransform().Parent(), nullptr);
  EXPECT_NEAR(ragdoll->GetTransform().Position().y, ragdollY + 0.5f, 1e-4f);
  Rigidbody* boardBody = board->GetComponent<Rigidbody>();
  ASSERT_NE(boardBody, nullptr) << "the board gets a body of its own";
  EXPECT_EQ(boardBody->Mass(), 1.0f);
  EXPECT_EQ(board->GetTransform().Parent(), nullptr);

  // The impulses are read after the physics has stepped. The follower's position is kept as well,
  // to show later that the ride has ended.
  Frames(2);
  const Vec3 followerAt = follower->GetTransform().Position();
  std::vector<Vec3> thrown;
  for (Rigidbody* part : parts) {
    const Vec3 v = part->Velocity();
    // Up 50, along the spline (+z) 20, along the knock (+x) 30, each per unit of mass.
    EXPECT_GT(v.y, 40.0f);
    EXPECT_NEAR(v.x, 30.0f, 3.0f);
    EXPECT_NEAR(v.z, 20.0f, 3.0f);
    thrown.push_back(v);
  }
  const Vec3 boardV = boardBody->Velocity();
  EXPECT_GT(boardV.y, 0.0f);
  EXPECT_NEAR(boardV.z, 0.5f, 0.1f);

  // The opposite direction makes a repeated throw visible: a second impulse would push the parts
  // towards -x.
  ai.Fail(Vec3(-1.0f, 0.0f, 0.0f));  // a second knock changes nothing
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i]->Velocity(), thrown[i]);
  EXPECT_EQ(boardBody->Velocity(), boardV);
  // With constant speed on, a rider still active would cover 4 units in these 30 frames.
  Frames(30);
  EXPECT_EQ(follower->GetTransform().Position(), followerAt) << "a fallen AI rides no more";
}

TEST_F(AIRideTest, TheNumberLabelFacesTheCamera) {
  GameObject& cam = world.CreateObject("Main Camera");
  cam.SetTag(R::Tag::MainCamera);
  cam.AddComponent<Camera>();
  cam.GetTransform().SetEulerAngles(Vec3(20.0f, 30.0f, 0.0f));
  MakeAI(kPlayerZ);
  Frames(1);
  // Facing the camera here means sharing its forward direction, so the text lies parallel to the
  // view and does not point at the camera's position. Play is not called, so the label has to turn
  // outside play too.
  EXPECT_NEAR(glm::length(label->GetTransform().Forward() - cam.GetTransform().Forward()), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace tb::test
