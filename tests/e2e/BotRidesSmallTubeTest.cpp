// The bot and the real rider in a small tube built in code: a straight track, a bed of spikes
// across the floor, gates beside it and a finish. Left alone the rider rides into the spikes;
// the bot's finger takes him round them, through the good gate, to the finish.

#include "app/AppSetup.h"
#include "bot/Bot.h"
#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/GameManager.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/flow/GameSetup.h"
#include "game/skate/GateComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/Rigidbody.h"
#include "platform/AppRunner.h"
#include "render/TextLabel.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Track length along z. Box divides a distance by it to get the fraction PlaceAt takes, so the
// spikes at 40 sit at 0.2 of the track and the gates at 80 sit at 0.4.
constexpr float kLength = 200.0f;

// The constructor builds the whole course and sends Start, so a test only has to step frames until
// outcome is filled by one of the two bus handlers.
class SmallTube : public ::testing::Test {
 protected:
  SmallTube() {
    Log::SetEchoToConsole(false);
    Prefs::Use(PrefsStore::InMemory());
    RegisterGameTags();
    // The bus is reached through a static and outlives the fixture, so each Bind here needs the
    // matching UnBind in the destructor. Otherwise a later test's event would be sent to a
    // destroyed object.
    MessageBusStatic::Bus().Bind<GameEvents::Failed>(this, &SmallTube::OnFailed);
    MessageBusStatic::Bus().Bind<GameEvents::Completed>(this, &SmallTube::OnCompleted);
    AppRunner::SetUpScreen(world, 540, 1170, std::nullopt);

    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag(R::Tag::MainCamera);
    cam.AddComponent<Camera>();
    world.CreateObject("GameManager").AddComponent<GameManager>();
    track = &world.CreateObject("Track").AddComponent<SplineComponent>();
    track->Type = SplineType::Linear;
    // Two points on a linear spline make distance along the track equal to z, which is why the
    // finish can be placed by its z alone.
    track->SetPoints({{Vec3(0, 0, 0)}, {Vec3(0, 0, kLength)}});

    // The controller's handles can only be set after AddComponent returns, so the rider's group is
    // built in one batch that closes once all three handles are in place.
    world.BeginCreationBatch();
    GameObject& follower = world.CreateObject("TubeFollower");
    follower.GetTransform().SetPosition({0, 0, 5});
    world.CreateObject("Rotator", &follower.GetTransform());
    GameObject& rider = world.CreateObject("Rider");
    rider.SetTag(R::Tag::Player);
    rider.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& body = rider.AddComponent<CapsuleCollider>();
    body.SetRadius(0.4f);
    body.SetHeight(1.6f);
    // Half of the 1.6 height, so the capsule stands on the rider's origin instead of straddling
    // it.
    body.SetCenter({0, 0.8f, 0});
    board = &world.CreateObject("Board", &rider.GetTransform()).GetTransform();
    auto& controller = rider.AddComponent<SkateTubeController>();
    controller.TubeFollower = Handle<Transform>(&follower.GetTransform());
    controller.TubeSpline = Handle<SplineComponent>(track);
    controller.SkateBoard = Handle<Transform>(board);
    world.EndCreationBatch();

    // Spikes across the floor, from -35 to 35 degrees; a good and a bad gate further on.
    Box("Spikes", R::Tag::Fail, 40.0f, 0.0f, {4.5f, 1.5f, 2.0f});
    // Both gates hang under this object. The bot test looks it up by name to learn whether a gate
    // was taken.
    GameObject& pair = world.CreateObject("GatePair");
    Gate(pair, 80.0f, -40.0f, "-5");
    Gate(pair, 80.0f, 40.0f, "+3");
    // The finish closes the whole tube.
    GameObject& finish = world.CreateObject("Finish");
    finish.SetTag(R::Tag::Finish);
    finish.GetTransform().SetPosition({0, 0, 150});
    auto& wall = finish.AddComponent<BoxCollider>();
    // Wider than the tube, whose pieces sit 4.2 from the centre line (8.4 across), so the rider
    // cannot pass beside it at any angle.
    wall.SetSize({12, 12, 1});
    wall.SetIsTrigger(true);
    // Sent last, when the track, the rider and everything he can meet already exist.
    MessageBusStatic::Bus().Send(GameEvents::Start{0});
  }
  ~SmallTube() override {
    MessageBusStatic::Bus().UnBind<GameEvents::Failed>(this, &SmallTube::OnFailed);
    MessageBusStatic::Bus().UnBind<GameEvents::Completed>(this, &SmallTube::OnCompleted);
    Prefs::Use(nullptr);
    Log::SetEchoToConsole(true);
  }
  // The first event decides: once outcome is set, both handlers leave it alone, so a Completed
  // that follows a Failed still reads "failed".
  void OnFailed(GameEvents::Failed) { outcome = outcome.empty() ? "failed" : outcome; }
  void OnCompleted(GameEvents::Completed) { outcome = outcome.empty() ? "completed" : outcome; }

  // Makes a tagged trigger volume on the tube wall, `distance` units along the track and `angle`
  // degrees round from the floor, and returns it so that Gate can add to it.
  GameObject& Box(const std::string& name, const char* tag, float distance, float angle, Vec3 size) {
    GameObject& o = world.CreateObject(name);
    o.SetTag(tag);
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize(size);
    // Lifts the box by half its height so its base rests on the object's origin; the 1.5 high
    // spikes get a centre at 0.75.
    box.SetCenter({0, size.y * 0.5f, 0});
    box.SetIsTrigger(true);
    const auto at = track->PlaceAt(distance / kLength, angle, 4.2f);
    o.GetTransform().SetPositionAndRotation(at.Position, at.Rotation);
    return o;
  }
  // Builds on Box, then adds the label and the gate's value. `label` must hold a number, because
  // it serves as name suffix, shown text and source of Addition.
  void Gate(GameObject& pair, float distance, float angle, const std::string& label) {
    GameObject& gate = Box("Gate" + label, R::Tag::Gate, distance, angle, {2.4f, 3.0f, 0.6f});
    gate.GetTransform().SetParent(&pair.GetTransform());
    GameObject& text = world.CreateObject("Label", &gate.GetTransform());
    auto& gateComponent = gate.AddComponent<GateComponent>();
    gateComponent.Text = Handle<TextLabel>(&text.AddComponent<TextLabel>());
    gateComponent.DoNotUpdateText = true;
    text.GetComponent<TextLabel>()->SetText(label);
    // Parsed from the same string that is shown, so text and effect cannot disagree: "+3" gives 3
    // and "-5" gives -5.
    gateComponent.Addition = *BotPerception::ReadNumber(label);
  }
  bool Ride(float seconds) {
    return HeadlessRunner(world).RunUntil([&] { return !outcome.empty(); }, seconds);
  }

  World world;
  SplineComponent* track = nullptr;
  Transform* board = nullptr;
  // Empty while the ride is still going on; the run loops use that as their stop condition.
  std::string outcome;
};

// Nothing here asks the world for a Bot, so no finger steers the rider.
TEST_F(SmallTube, LeftAloneTheRiderMeetsTheSpikes) {
  ASSERT_TRUE(Ride(30.0f));
  EXPECT_EQ(outcome, "failed");
}

TEST_F(SmallTube, TheBotRidesRoundTheSpikesThroughTheGoodGateToTheFinish) {
  Bot& bot = world.Service<Bot>();
  float widest = 0.0f;
  // Calls RunUntil directly instead of Ride because the condition also samples the rider's angle
  // each time it is checked.
  ASSERT_TRUE(HeadlessRunner(world).RunUntil(
      [&] {
        // The absolute value lets a way round on either side count.
        widest = std::max(widest, std::abs(bot.LastView().RiderAngle));
        return !outcome.empty();
      },
      30.0f));
  EXPECT_EQ(outcome, "completed");
  EXPECT_GT(widest, 35.0f) << "the spikes cover the floor";
  EXPECT_EQ(world.Find("GatePair"), nullptr) << "a gate was taken";
  // The expected length is 1 + 3 * 0.3 = 1.9, so taking the -5 gate would not pass.
  EXPECT_NEAR(board->LocalScale().z, 1.0f + 3 * 0.3f, 1e-3f) << "the +3 gate lengthened the board";
}

}  // namespace
}  // namespace tb
