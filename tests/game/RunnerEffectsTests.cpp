// The run's dressing: speed lines that only an active effect plays once the run starts, and an
// object that turns with the rider's heading until the launch stops it.

#include "GameTestSupport.h"

#include "engine/Camera.h"
#include "engine/HeadlessRunner.h"
#include "engine/World.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Tag.h"
#include "game/skate/FollowPlayerRotation.h"
#include "game/skate/SkateTubeController.h"
#include "game/skate/SpeedLinesComponent.h"
#include "render/ParticleSystem.h"

#include "VecExpect.h"

namespace tb {
namespace {

struct RunnerEffectsTest : test::GameTest {
  World world;
  HeadlessRunner runner{world};
  RunnerEffectsTest() {
    world.RegisterScene("run", [](World&, const std::string&) { return true; });
    world.LoadSceneNow("run");
  }
};

TEST_F(RunnerEffectsTest, SpeedLinesAreOffAtFirstAndPlayFromTheStartOnlyWhenActive) {
  struct Case {
    bool Active;
    bool ParticlesFirst;  // the effect wakes before or after the component
  };
  for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.Active << ", particles first " << c.ParticlesFirst);
    GameObject& lines = world.CreateObject("SpeedLines");
    lines.SetActive(false);
    ParticleSystem* particles = nullptr;
    if (c.ParticlesFirst) particles = &lines.AddComponent<ParticleSystem>();
    auto& speedLines = lines.AddComponent<SpeedLinesComponent>();
    if (!c.ParticlesFirst) particles = &lines.AddComponent<ParticleSystem>();
    speedLines.Active = c.Active;
    ASSERT_TRUE(particles->PlayOnAwake);
    lines.SetActive(true);
    runner.Frames(3);
    EXPECT_FALSE(particles->IsPlaying()) << "off in the start screen";

    MessageBusStatic::Bus().Send(GameEvents::Start{0});
    runner.Frames(3);
    EXPECT_EQ(particles->IsPlaying(), c.Active);

    speedLines.EnableDisable(false);  // the launch
    EXPECT_FALSE(particles->IsPlaying());
    world.Destroy(lines);
    runner.Frames(1);
  }
  // Every destroyed component left the bus: a later start reaches none of them.
  MessageBusStatic::Bus().Send(GameEvents::Start{0});
}

TEST_F(RunnerEffectsTest, FollowsTheRidersHeadingAndKeepsItAfterStopping) {
  // A rider as the levels build him: his follower with its rotator, a main camera.
  GameObject& cam = world.CreateObject("Main Camera");
  cam.SetTag(R::Tag::MainCamera);
  cam.AddComponent<Camera>();
  Transform& tubeFollower = world.CreateObject("TubeFollower").GetTransform();
  world.CreateObject("Rotator", &tubeFollower);
  GameObject& rider = world.CreateObject("Rider");
  rider.SetActive(false);
  rider.AddComponent<SkateTubeController>().TubeFollower = Handle<Transform>(&tubeFollower);
  Transform& model = world.CreateObject("Model", &rider.GetTransform()).GetTransform();
  rider.SetActive(true);

  GameObject& follower = world.CreateObject("Sun");
  follower.GetTransform().SetEulerAngles({40, 20, 0});
  auto& follow = follower.AddComponent<FollowPlayerRotation>();
  runner.Frames(1);
  EXPECT_EQ(follow.model.Get(), &model) << "the first child of the rider";
  ExpectVecNear(follow.rotStart, {40, 20, 0}, 1e-3f);

  model.SetEulerAngles({0, 30, 0});
  runner.Frames(3);
  ExpectVecNear(follower.GetTransform().EulerAngles(), {40, 50, 0}, 1e-3f);

  follow.StopFollowing();
  model.SetEulerAngles({0, 120, 0});
  runner.Frames(3);
  SCOPED_TRACE("the heading at the shot");
  ExpectVecNear(follower.GetTransform().EulerAngles(), {40, 50, 0}, 1e-3f);
}

}  // namespace
}  // namespace tb
