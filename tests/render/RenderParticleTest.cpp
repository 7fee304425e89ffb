/*
 * Drives particle systems through World::Frame, or directly through Simulate and Emit, and checks
 * their counts, motion, sizes and colours. Make configures a component inside a creation batch, so
 * playing on awake sees the finished settings, and Run then steps time. The counting tests use
 * long lifetimes, so that no particle dies before it is counted.
 */
#include "engine/World.h"
#include "render/ParticleSystem.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Runs headless: particles simulate with no renderer and no GL.
class RenderParticleTest : public ::testing::Test {
 protected:
  ParticleSystem& Make(const std::function<void(ParticleSystem&)>& setUp) {
    GameObject& o = world.CreateObject("Effect");
    world.BeginCreationBatch();  // fields are set before creation, as a scene file sets them
    auto& ps = o.AddComponent<ParticleSystem>();
    // A fixed seed keeps random emission the same from run to run.
    ps.SetRandomSeed(7);
    setUp(ps);
    world.EndCreationBatch();
    return ps;
  }
  void Run(float seconds, float dt = 0.02f) {
    // Adding 0.02 fifty times may land just under 1; the tolerance keeps that from costing a 51st
    // frame.
    for (float t = 0; t < seconds - 1e-4f; t += dt) world.Frame(dt);
  }
  World world;
};

TEST_F(RenderParticleTest, EmitsAtItsRateWhilePlayingAndPlaysOnAwake) {
  ParticleSystem& ps = Make([](ParticleSystem& p) {
    p.EmissionRate = 50.0f;
    p.StartLifetime = 10.0f;
    p.Duration = 5.0f;
  });
  EXPECT_TRUE(ps.IsPlaying());
  Run(1.0f);
  EXPECT_NEAR(ps.ParticleCount(), 50, 1);
  ps.Stop();
  Run(0.5f);
  EXPECT_NEAR(ps.ParticleCount(), 50, 1) << "a stopped system lets its particles live on";
  ps.Stop(true);
  EXPECT_EQ(ps.ParticleCount(), 0);
}

TEST_F(RenderParticleTest, BurstsFireOncePerCycleAndLoopingRepeatsThem) {
  struct Case {
    bool Looping;
    float Seconds;
    int Expected;
  };
  for (const Case c : {Case{false, 3.9f, 12}, Case{true, 3.9f, 12 * 4}}) {
    World fresh;
    GameObject& o = fresh.CreateObject("Burst");
    fresh.BeginCreationBatch();
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.Looping = c.Looping;
    ps.Duration = 1.0f;
    ps.EmissionRate = 0.0f;
    ps.StartLifetime = 100.0f;
    // A burst is time, count, cycles and interval. One pass gives 10 at 0, then 1 at 0.5 and 1 at
    // 0.75: 12. In 3.9 seconds a looping system starts four passes, the last burst falling at
    // 3.75: 48.
    ps.Bursts = {{0.0f, 10, 1, 0.1f}, {0.5f, 1, 2, 0.25f}};
    fresh.EndCreationBatch();
    for (int i = 0; i < static_cast<int>(c.Seconds / 0.02f); ++i) fresh.Frame(0.02f);
    EXPECT_EQ(ps.ParticleCount(), c.Expected) << (c.Looping ? "looping" : "once");
    EXPECT_EQ(ps.IsEmitting(), c.Looping);
  }
}

TEST_F(RenderParticleTest, ALongFrameStillFiresEveryBurstItPassed) {
  ParticleSystem& ps = Make([](ParticleSystem& p) {
    p.Duration = 1.0f;
    p.EmissionRate = 0.0f;
    p.StartLifetime = 100.0f;
    p.Bursts = {{0.2f, 3, 1, 0.1f}};
  });
  ps.Simulate(2.5f);  // three cycles begin in this one step: 0.2, 1.2 and 2.2 are passed
  EXPECT_EQ(ps.ParticleCount(), 9);
}

TEST_F(RenderParticleTest, FinishedOneShotBecomesDeadAndCanDestroyItsObject) {
  ParticleSystem& ps = Make([](ParticleSystem& p) {
    p.Looping = false;
    p.Duration = 0.2f;
    p.EmissionRate = 0.0f;
    p.StartLifetime = 0.5f;
    p.Bursts = {{0.0f, 5, 1, 0.1f}};
    p.StopAction = ParticleStopAction::Destroy;
  });
  // A handle, since ps dangles once the object is destroyed. At 0.4 seconds the duration of 0.2 is
  // over but the particles live until about 0.5, so the object must remain; by 0.8 both are gone.
  Handle<GameObject> object(&ps.GetGameObject());
  Run(0.1f);
  EXPECT_EQ(ps.ParticleCount(), 5);
  Run(0.3f);
  EXPECT_TRUE(object);
  Run(0.4f);
  EXPECT_FALSE(object) << "the effect removes itself once its particles are gone";
}

TEST_F(RenderParticleTest, StoppedBeforeCreationStaysStoppedAndEmitWorksAnyway) {
  // Another component of the object stops the effect in its own creation, before the
  // effect's creation runs: being told wins over playing on awake.
  ParticleSystem& ps = Make([](ParticleSystem& p) {
    p.Stop();
    p.EmissionRate = 100.0f;
  });
  Run(0.5f);
  EXPECT_FALSE(ps.IsPlaying());
  EXPECT_EQ(ps.ParticleCount(), 0);
  ps.StartColor = Color(1, 0, 0, 0.5f);
  ps.Emit(3);
  ASSERT_EQ(ps.ParticleCount(), 3);
  EXPECT_EQ(ps.CurrentColor(ps.Particles()[0]), Color(1, 0, 0, 0.5f));
  ps.MaxParticles = 4;
  // Three are alive and the cap is 4, so only one of the ten is added.
  ps.Emit(10);
  EXPECT_EQ(ps.ParticleCount(), 4);
}

TEST_F(RenderParticleTest, ParticlesFallAndChangeSizeAndColourOverTheirLife) {
  ParticleSystem& ps = Make([](ParticleSystem& p) {
    p.PlayOnAwake = false;
    p.Shape = ParticleShape::Cone;
    // Zero angle and radius leave nothing to chance: the particle starts at the object's position
    // and flies straight along its forward.
    p.ShapeAngle = 0.0f;
    p.ShapeRadius = 0.0f;
    p.StartSpeed = 10.0f;
    p.GravityModifier = 1.0f;
    p.StartLifetime = 2.0f;
    p.StartSize = 1.0f;
    p.EndSize = 0.0f;
    p.ColorOverLifetime.AlphaKeys = {{0.0f, 1.0f}, {1.0f, 0.0f}};
  });
  ps.GetTransform().SetPosition(Vec3(1, 2, 3));
  ps.Emit(1);
  const Particle start = ps.Particles()[0];
  EXPECT_EQ(start.Position, Vec3(1, 2, 3));
  EXPECT_NEAR(start.Velocity.z, 10.0f, 1e-4f) << "the cone points along the object's forward";
  // One second is half the life, so size and alpha reach 0.5, while z goes from 3 to 3 + 10 = 13.
  ps.Simulate(1.0f);
  const Particle& p = ps.Particles()[0];
  EXPECT_NEAR(p.Velocity.y, -9.81f, 1e-3f);
  EXPECT_NEAR(p.Position.z, 13.0f, 1e-3f);
  EXPECT_NEAR(ps.CurrentSize(p), 0.5f, 1e-4f);
  EXPECT_NEAR(ps.CurrentColor(p).a, 0.5f, 1e-4f);
  // The age reaches the lifetime of 2 and the particle is removed, so p must not be read after
  // this.
  ps.Simulate(1.0f);
  EXPECT_EQ(ps.ParticleCount(), 0);
}

}  // namespace
}  // namespace tb
