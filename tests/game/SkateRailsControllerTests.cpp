// Grinding: the grace period and the touch window of each rail, the sideways drag, rail
// switches and exits, and what gates, fail volumes and the finish do to a rider on rails.
// The rails are real bodies: the board's contacts keep him up.

#include "GameTestSupport.h"

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/core/GateComponent.h"
#include "game/core/LimitsTriggerComponent.h"
#include "game/skate/RailComponent.h"
#include "game/skate/SkateRailsController.h"
#include "game/skate/SkateTubeController.h"
#include "physics/BoxCollider.h"
#include "physics/Rigidbody.h"
#include "render/VirtualCamera.h"

#include "VecExpect.h"

namespace tb {
namespace {

// One simulated frame. The timing checks allow this much slack, since a limit that runs out
// between two frames is noticed in the later one.
constexpr float kFrame = 1.0f / 60.0f;
// Without a contact a rail is kept for 0.15 s of grace after entering, plus the 0.04 s touch
// window. That makes 0.19 s, which at 60 frames a second is passed in the 12th frame.
constexpr float kGraceAndWindow = 0.15f + 0.04f;

// A rider on a straight track with the rails controller in charge: the constructor builds him,
// Rail adds something to grind on, EnterRails starts the grind and the runner advances time. World
// is declared first because runner and finger are built from it. The raw pointers are borrowed
// from world.
struct SkateRailsTest : test::GameTest {
  World world;
  HeadlessRunner runner{world, kFrame};
  ScriptedFinger finger{world};
  SplineComponent* spline = nullptr;
  Transform* follower = nullptr;
  GameObject* rider = nullptr;
  Transform* model = nullptr;
  Transform* board = nullptr;
  Animator* anim = nullptr;
  VirtualCamera* splineCam = nullptr;
  SkateTubeController* tube = nullptr;
  SkateRailsController* rails = nullptr;
  GameObject* sparks = nullptr;
  float enteredAt = 0.0f;

  SkateRailsTest() {
    // The tests take their times from TimeSinceLevelLoad, so a level is loaded first, before any
    // object is made; the scene itself adds nothing.
    world.RegisterScene("rails", [](World&, const std::string&) { return true; });
    world.LoadSceneNow("rails");
    world.CreateObject("GameManager").AddComponent<GameManager>().SetState(GameStateEnum::Playing);
    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag(R::Tag::MainCamera);
    cam.AddComponent<Camera>();
    // This tilt of 15 degrees is the one the first test expects to find on the spline camera.
    cam.GetTransform().SetLocalEulerAngles({15, 0, 0});
    splineCam = &world.CreateObject("SplineCamera").AddComponent<VirtualCamera>();

    spline = &Track("Track", 0.0f);
    follower = &world.CreateObject("TubeFollower").GetTransform();
    world.CreateObject("Rotator", follower);

    // The spark effect's template (a template never runs; the rider makes copies of it).
    sparks = &world.CreateTemplateObject("Sparks");

    // Built inactive so that every reference is set before the components wake.
    rider = &world.CreateObject("Rider");
    rider->SetActive(false);
    rider->SetTag(R::Tag::Player);
    rider->AddComponent<Rigidbody>().SetIsKinematic(true);
    GameObject& modelObject = world.CreateObject("Model", &rider->GetTransform());
    model = &modelObject.GetTransform();
    anim = &modelObject.AddComponent<Animator>();
    GameObject& ragdoll = world.CreateObject("Ragdoll", &rider->GetTransform());
    ragdoll.SetActive(false);
    GameObject& boardObject = world.CreateObject("Board", &rider->GetTransform());
    boardObject.SetTag(R::Tag::Skate);
    // Long along its own forward: turned crosswise on the rails it spans both.
    boardObject.AddComponent<BoxCollider>().SetSize({0.6f, 0.2f, 2.0f});
    board = &boardObject.GetTransform();
    tube = &rider->AddComponent<SkateTubeController>();
    tube->TubeSpline = Handle<SplineComponent>(spline);
    tube->TubeFollower = Handle<Transform>(follower);
    tube->PlayerModel = Handle<Transform>(model);
    tube->SkateBoard = Handle<Transform>(board);
    tube->SplineCamera = Handle<VirtualCamera>(splineCam);
    tube->Animator = Handle<Animator>(anim);
    tube->RagdollModel = Handle<Transform>(&ragdoll.GetTransform());
    tube->ModelCharacterRoot = Handle<Transform>(model);
    // The tube has handed the rider over: only the rails drive him in these tests.
    tube->SetEnabled(false);
    // The spark template is the one reference set here; spline, follower, model, camera, board and
    // animator arrive with EnterRails.
    rails = &rider->AddComponent<SkateRailsController>();
    rails->RailSparksPrefab = Handle<GameObject>(sparks);
    rider->SetActive(true);
  }

  SplineComponent& Track(const std::string& name, float x) {
    auto& s = world.CreateObject(name).AddComponent<SplineComponent>();
    // A straight line along z, 200 units long, with its right side towards positive x.
    s.SetPoints({{{x, 0, 0}}, {{x, 0, 100}}, {{x, 0, 200}}});
    return s;
  }

  /// A rail tagged Rail below one side of the board, from z `from` to `to` (a body of its own
  /// so that the rider's board reports its contacts).
  GameObject& Rail(const std::string& name, float x, float from, float to) {
    GameObject& r = world.CreateObject(name);
    r.SetTag(R::Tag::Rail);
    // The rider rides at y -1, so the board's box reaches from -1.1 to -0.9 and the rail's from
    // -1.2 to -1.0. The overlap of 0.1 is what produces contacts. In z this is the middle of the
    // run: -5 to 5 gives centre 0 and length 10.
    r.GetTransform().SetPosition({x, -1.1f, (from + to) * 0.5f});
    r.AddComponent<Rigidbody>().SetIsKinematic(true);
    r.AddComponent<BoxCollider>().SetSize({0.2f, 0.2f, to - from});
    r.AddComponent<RailComponent>();
    return r;
  }

  // Hands the rider to the rails directly, in place of the disabled tube, and notes the moment
  // from which the grace is measured.
  void EnterRails() {
    rails->EnableRailsMovement(spline, follower, model, splineCam, board, anim);
    enteredAt = Time::TimeSinceLevelLoad();
  }

  /// Runs until the rails let the rider go (or `seconds` pass); the time of that frame.
  float RunUntilOffTheRails(float seconds) {
    // If the time runs out first, the result is just the current time, so check
    // IsRailsMovementEnabled as well where that difference matters.
    runner.RunUntil([&] { return !rails->IsRailsMovementEnabled(); }, seconds);
    return Time::TimeSinceLevelLoad();
  }

  float BoardYaw() const {
    // Folds an angle from 0 to 360 into -180 to 180: 359.8 becomes -0.2, so a comparison with 0
    // works from both sides.
    const float y = board->LocalEulerAngles().y;
    return y > 180.0f ? y - 360.0f : y;
  }

  GameManager& Manager() { return *GameManager::Instance(); }
};

TEST_F(SkateRailsTest, WithoutTouchingEitherRailBothAreLostInOneFrameAfterTheGrace) {
  EnterRails();
  EXPECT_TRUE(log.Contains("Rails controller enabled"));
  EXPECT_TRUE(anim->GetBool("Balancing"));
  runner.Frames(3);
  EXPECT_NEAR(splineCam->GetTransform().LocalEulerAngles().x, 15.0f, 1e-3f) << "the camera keeps the start tilt";

  const float lostAt = RunUntilOffTheRails(1.0f);
  EXPECT_GT(lostAt, enteredAt + kGraceAndWindow);
  EXPECT_LE(lostAt, enteredAt + kGraceAndWindow + kFrame + 1e-4f);
  EXPECT_EQ(log.Count("Not touching left rail"), 1);
  EXPECT_EQ(log.Count("Not touching right rail"), 1) << "the right rail is checked in the same frame";

  runner.Seconds(0.5f);
  EXPECT_EQ(log.Count("Not touching left rail"), 1) << "a fallen rider checks no rails";
  EXPECT_TRUE(tube->HasFailed()) << "the second fall request found him fallen already";
  EXPECT_EQ(board->Parent(), nullptr) << "the board flew off to the scene root";
}

TEST_F(SkateRailsTest, OnlyTheRightRailLeftTheRiderFallsOneWindowAfterTheLastLeftContact) {
  Rail("Rail_L", -0.8f, -5.0f, 5.0f);  // ends at about 0.45 s at 10 units/s
  Rail("Rail_R", 0.8f, -5.0f, 200.0f);
  EnterRails();
  // 0.3 s is past the 0.19 s a rider lasts without contact, so by now the contacts alone keep him
  // up.
  runner.Seconds(0.3f);
  EXPECT_TRUE(rails->IsRailsMovementEnabled()) << "both rails touched: still grinding after the grace";
  EXPECT_NEAR(BoardYaw(), 90.0f, 0.5f) << "crosswise on the rails";

  const float lostAt = RunUntilOffTheRails(2.0f);
  ASSERT_FALSE(rails->IsRailsMovementEnabled());
  const float lastLeft = rails->LeftTouch();
  EXPECT_GT(lastLeft, enteredAt + 0.3f) << "the left rail's contacts kept its time fresh";
  EXPECT_GT(lostAt, lastLeft + 0.04f);
  EXPECT_LE(lostAt, lastLeft + 0.04f + kFrame + 1e-4f) << "the first frame past the window";
  // The right rail was touched within the last 0.04 s, so the fall is due to the left one.
  EXPECT_GE(rails->RightTouch(), lostAt - 0.04f);
  EXPECT_EQ(log.Count("Not touching left rail"), 1);
  EXPECT_EQ(log.Count("Not touching right rail"), 0);
  EXPECT_TRUE(tube->HasFailed());

  // The rails hear the board, and the sparks sit on each rail, just above the contact.
  EXPECT_TRUE(log.Contains("Enter: Rail_L"));
  EXPECT_TRUE(log.Contains("Stay: Rail_R"));
  std::vector<GameObject*> shown;
  // Collects the active objects whose names begin with Sparks; rfind with position 0 tests the
  // start of the name, so a suffix on the copies does no harm.
  world.WalkActive([&](GameObject& o) {
    if (o.Name().rfind("Sparks", 0) == 0) shown.push_back(&o);
    return true;
  });
  ASSERT_EQ(shown.size(), 2u);
  for (GameObject* s : shown) {
    const Vec3 p = s->GetTransform().Position();
    EXPECT_NEAR(std::fabs(p.x), 0.8f, 0.3f);
    EXPECT_NEAR(p.y, -1.0f + 0.1f, 0.15f);
  }
  EXPECT_LT(shown[0]->GetTransform().Position().x * shown[1]->GetTransform().Position().x, 0.0f) << "one a side";
}

TEST_F(SkateRailsTest, HalfAScreenOfDragShiftsTheRiderFiveUnitsWithoutLimits) {
  EnterRails();
  finger.PressAt(0.25f);  // a press re-reads the finger: no jump from where it was
  runner.Frames(2);
  EXPECT_FLOAT_EQ(rails->SideOffset(), 0.0f);
  // The factor is 10 units for a full screen width: 0.25 to 0.75 is half a screen, so 5 units. The
  // later move from 0.75 to -1.25 is minus two screens, 5 - 20 = -15.
  finger.MoveTo(0.75f);
  runner.Frames(2);
  EXPECT_NEAR(rails->SideOffset(), 5.0f, 1e-4f);
  const Vec3 offset = rider->GetTransform().Position() - follower->Position();
  EXPECT_NEAR(offset.x, 5.0f, 1e-3f) << "along the spline's right";
  EXPECT_NEAR(offset.y, -1.0f, 1e-3f) << "RailsOffset below the follower";
  ExpectVecNear(rider->GetTransform().Up(), Axis::Up);

  finger.MoveTo(-1.25f);  // far past the screen: nothing holds him
  runner.Frames(2);
  EXPECT_NEAR(rails->SideOffset(), -15.0f, 1e-3f);
}

TEST_F(SkateRailsTest, ASwitchCentresTheRiderOnTheNewSplineAndRenewsTheGrace) {
  SplineComponent& other = Track("Other", 10.0f);
  GameObject& volume = world.CreateObject("Switch");
  volume.SetTag(R::Tag::LimitTrigger);
  volume.AddComponent<Rigidbody>().SetIsKinematic(true);
  auto& limits = volume.AddComponent<LimitsTriggerComponent>();
  limits.RailsSwitch = true;
  limits.SwithcSpline = Handle<SplineComponent>(&other);
  auto& trigger = volume.AddComponent<BoxCollider>();
  trigger.SetIsTrigger(true);

  EnterRails();
  finger.PressAt(0.5f);
  runner.Frames(1);
  // A tenth of a screen puts the rider 1 unit off centre, so that the reset to 0 by the switch can
  // be seen.
  finger.MoveTo(0.6f);
  runner.Frames(2);
  ASSERT_NEAR(rails->SideOffset(), 1.0f, 1e-4f);

  const float now = Time::TimeSinceLevelLoad();
  // Called directly instead of riding into the volume, so the touch times can be compared with now
  // exactly.
  rails->OnTriggerEnter(trigger);
  EXPECT_TRUE(log.Contains("Rail switch"));
  EXPECT_TRUE(limits.Triggered());
  EXPECT_FLOAT_EQ(rails->SideOffset(), 0.0f);
  // The touch times are set into the future: the rails count as touched until now + 0.15 and are
  // lost 0.04 s after that.
  EXPECT_FLOAT_EQ(rails->LeftTouch(), now + 0.15f);
  EXPECT_FLOAT_EQ(rails->RightTouch(), now + 0.15f);
  EXPECT_EQ(tube->TubeSpline.Get(), &other) << "the rider's own spline follows";

  finger.Release();
  runner.Frames(2);
  EXPECT_NEAR(follower->Position().x, 10.0f, 1e-3f);
  EXPECT_NEAR(rider->GetTransform().Position().x, 10.0f, 1e-3f);

  log.Clear();
  rails->OnTriggerEnter(trigger);
  EXPECT_FALSE(log.Contains("Rail switch")) << "a switch acts once";
  const float lostAt = RunUntilOffTheRails(1.0f);
  EXPECT_GT(lostAt, now + kGraceAndWindow);
}

TEST_F(SkateRailsTest, AnExitHandsTheRiderBackToTheTube) {
  GameObject& volume = world.CreateObject("Exit");
  volume.SetTag(R::Tag::LimitTrigger);
  volume.AddComponent<Rigidbody>().SetIsKinematic(true);
  volume.AddComponent<LimitsTriggerComponent>().RailsExit = true;
  auto& trigger = volume.AddComponent<BoxCollider>();
  trigger.SetIsTrigger(true);

  EnterRails();
  // Six frames are 0.1 s. There are no rails here, so the exit has to come before grace and window
  // run out at 0.19 s.
  runner.Frames(6);
  rails->OnTriggerEnter(trigger);
  EXPECT_FALSE(rails->IsRailsMovementEnabled());
  EXPECT_TRUE(tube->IsTubeMovementEnabled());
  EXPECT_FALSE(anim->GetBool("Balancing"));
  // Time for the board to turn back along the track, and far longer than the 0.19 s after which a
  // running check would report a lost rail.
  runner.Seconds(1.0f);
  EXPECT_NEAR(BoardYaw(), 0.0f, 0.5f);
  EXPECT_EQ(log.Count("Not touching left rail"), 0) << "off the rails nothing is checked";
}

// What the sound hears: the grind from the rails' first frame to the frame they let go, and
// the crash as the rider falls off (his Failed comes 2.5 s later).
struct GrindJournal {
  // One list for three event types, so that their order relative to each other can be compared.
  std::vector<std::string> Heard;
  void OnGrinding(GameEvents::Grinding e) { Heard.push_back(e.On ? "grind" : "grind off"); }
  void OnCrashed(GameEvents::Crashed) { Heard.push_back("crash"); }
  void OnFailed(GameEvents::Failed) { Heard.push_back("failed"); }
};

TEST_F(SkateRailsTest, TheGrindIsAnnouncedWhileItLastsAndTheFallAsACrash) {
  GrindJournal journal;
  MessageBus& bus = MessageBusStatic::Bus();
  bus.Bind<GameEvents::Grinding>(&journal, &GrindJournal::OnGrinding);
  bus.Bind<GameEvents::Crashed>(&journal, &GrindJournal::OnCrashed);
  bus.Bind<GameEvents::Failed>(&journal, &GrindJournal::OnFailed);
  EnterRails();
  runner.Frames(1);
  EXPECT_EQ(journal.Heard, (std::vector<std::string>{"grind"}));
  RunUntilOffTheRails(1.0f);  // no rails under him: he falls after the grace
  runner.Frames(1);
  EXPECT_EQ(journal.Heard, (std::vector<std::string>{"grind", "crash", "grind off"}));
  runner.Seconds(3.0f);
  EXPECT_EQ(journal.Heard, (std::vector<std::string>{"grind", "crash", "grind off", "failed"}));
  bus.UnBind<GameEvents::Grinding>(&journal, &GrindJournal::OnGrinding);
  bus.UnBind<GameEvents::Crashed>(&journal, &GrindJournal::OnCrashed);
  bus.UnBind<GameEvents::Failed>(&journal, &GrindJournal::OnFailed);
}

TEST_F(SkateRailsTest, WithJumpOnRailALostRailLeavesTheRiderStandingStill) {
  // Changes the outcome of a lost rail: the controller lets go, but the tube is not made to fail
  // the rider.
  rails->JumpOnRail = true;
  EnterRails();
  RunUntilOffTheRails(1.0f);
  ASSERT_FALSE(rails->IsRailsMovementEnabled());
  EXPECT_EQ(log.Count("Not touching left rail"), 1);
  const Vec3 stoppedAt = rider->GetTransform().Position();
  // A fall raises Failed 2.5 s later, so three seconds would be enough to reveal one.
  runner.Seconds(3.0f);
  ExpectVecNear(rider->GetTransform().Position(), stoppedAt);
  EXPECT_EQ(Manager().GetState(), GameStateEnum::Playing) << "no failure follows";
  EXPECT_FALSE(tube->HasFailed());
  EXPECT_NEAR(BoardYaw(), 0.0f, 0.5f) << "the board turned back along the track";
}

TEST_F(SkateRailsTest, TriggersOnRails) {
  struct Case {
    const char* Tag;
    bool OnRails;
    GameStateEnum StateAfter;
    const char* Logged;  // the line logged, or null
  };
  const Case cases[] = {
      {R::Tag::Fail, true, GameStateEnum::Menu, nullptr},
      {R::Tag::Finish, true, GameStateEnum::Playing, "Finish"},  // only the tube completes a level
      {R::Tag::Finish, false, GameStateEnum::Playing, nullptr},
      {R::Tag::Fail, false, GameStateEnum::Playing, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Tag << (c.OnRails ? " on rails" : " off rails"));
    // The first row leaves the manager in Menu, so the state is set anew for each row.
    Manager().SetState(GameStateEnum::Playing);
    log.Clear();
    GameObject& volume = world.CreateObject(std::string("Volume ") + c.Tag);
    volume.SetTag(c.Tag);
    auto& trigger = volume.AddComponent<BoxCollider>();
    trigger.SetIsTrigger(true);
    if (c.OnRails) EnterRails();
    rails->OnTriggerEnter(trigger);
    // No frame runs between the trigger and this check: the state has to change within the call.
    EXPECT_EQ(Manager().GetState(), c.StateAfter);
    EXPECT_EQ(log.Contains("Finish"), c.Logged != nullptr);
    // Ends the grind, so that the rows marked off rails really start off them.
    rails->JumpOffRail(false);
  }
}

TEST_F(SkateRailsTest, AGateOnRailsIsAppliedWhateverItsMark) {
  for (bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    log.Clear();
    // The gate hangs below a piece; applying the gate removes the whole piece, which is what is
    // checked at the end.
    GameObject& piece = world.CreateObject("GatePiece");
    GameObject& gateObject = world.CreateObject("Gate", &piece.GetTransform());
    gateObject.SetTag(R::Tag::Gate);
    auto& gate = gateObject.AddComponent<GateComponent>();
    gate.SetTriggered(marked);
    auto& trigger = gateObject.AddComponent<BoxCollider>();
    trigger.SetIsTrigger(true);

    // The first entry happens off the rails and must leave the gate untouched, since the same gate
    // is entered again below.
    rails->OnTriggerEnter(trigger);
    EXPECT_FALSE(log.Contains("Gate enter")) << "off the rails the tube handles gates";

    EnterRails();
    rails->OnTriggerEnter(trigger);
    EXPECT_EQ(log.Count("Gate enter"), 1);
    EXPECT_EQ(gate.Triggered(), marked) << "the mark is neither tested nor set";
    EXPECT_TRUE(piece.IsDestroying()) << "the rider applied the gate: its piece goes";
    rails->JumpOffRail(false);
  }
}

TEST(SkateRails, TheLeftRailIsTheOneNamedWithAnL) {
  struct Case {
    const char* Name;
    bool Left;
  };
  // The test is for _l in either case, anywhere in the name: GRIND_LONG contains _L and counts as
  // left, while RailL lacks the underscore and does not.
  const Case cases[] = {{"Rail_L", true}, {"rail_l (1)", true}, {"GRIND_LONG", true},
                        {"Rail_R", false}, {"RailL", false},     {"", false}};
  for (const Case& c : cases) EXPECT_EQ(SkateRailsController::IsLeftRail(c.Name), c.Left) << c.Name;
}

}  // namespace
}  // namespace tb
