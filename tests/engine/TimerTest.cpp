/*
 * Checks delayed callbacks tied to an owner, which is a game object or a component, and Invoke,
 * which calls a component's method after a delay. Each test starts its timers and then steps the
 * world with World::Frame, which moves the clock and fires what is due. Callbacks write into local
 * variables, so the tests can compare which ones ran, in what order and in which frame. Cancelling
 * works through a handle or through the owner, and destroying the owner drops what is still
 * pending.
 */
#include "engine/OwnerTimers.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

struct Pinger : Component {
  TB_COMPONENT(Pinger)
  int Pings = 0;
  void Ping() { ++Pings; }
};

// A component whose own method lives in a base class, as game components derive from shared ones.
struct LoudPinger : Pinger {
  TB_COMPONENT(LoudPinger)
};

// Counts into a number outside itself, so that a call after its destruction would show.
struct Reporter : Component {
  TB_COMPONENT(Reporter)
  int* Sink = nullptr;
  void Report() { ++*Sink; }
};

void Frames(World& world, int count, float deltaTime) {
  for (int i = 0; i < count; ++i) world.Frame(deltaTime);
}

struct FireCase {
  const char* Name;
  float Seconds;
  float DeltaTime;
  // Frames count from 1: the first call of World::Frame is frame 1.
  int64_t ExpectedFrame;
};

TEST(OwnerTimers, FiresOnceInTheFrameItsTimeHasElapsed) {
  // A timer fires in the first frame whose summed time reaches it: 0.25 s in steps of 0.1 passes
  // 0.2 and is due at 0.3, frame 3. The fifty-frame case is the delicate one: 0.02f lies slightly
  // below 0.02, so fifty steps come to about 0.99999998, yet frame 51 would be wrong.
  const FireCase cases[] = {
      {"half second in tenths", 0.5f, 0.1f, 5},
      {"between frames", 0.25f, 0.1f, 3},
      {"one second in fifty float frames", 1.0f, 0.02f, 50},
      {"zero fires in the first pass", 0.0f, 0.1f, 1},
      {"negative counts as zero", -1.0f, 0.1f, 1},
  };
  for (const FireCase& c : cases) {
    SCOPED_TRACE(c.Name);
    World world;
    GameObject& owner = world.CreateObject("Owner");
    std::vector<int64_t> firedAt;
    OwnerTimers::Start(owner, c.Seconds, [&] { firedAt.push_back(world.GetClock().FrameCount); });
    Frames(world, 60, c.DeltaTime);
    // Comparing the whole list catches a missing, a late and a repeated call at once, as the world
    // runs on to frame 60.
    EXPECT_EQ(firedAt, std::vector<int64_t>{c.ExpectedFrame});
  }
}

TEST(OwnerTimers, DueTogetherFireByEndTimeThenStartOrder) {
  World world;
  GameObject& owner = world.CreateObject("Owner");
  std::string order;
  OwnerTimers::Start(owner, 0.3f, [&] { order += 'A'; });
  OwnerTimers::Start(owner, 0.2f, [&] { order += 'B'; });
  OwnerTimers::Start(owner, 0.3f, [&] { order += 'C'; });
  // One long frame makes all three due in the same pass. B ends at 0.2 and goes first; A and C
  // both end at 0.3 and keep their start order.
  world.Frame(0.5f);
  EXPECT_EQ(order, "BAC");
}

TEST(OwnerTimers, DestroyedOwnerNeverFires) {
  World world;
  GameObject& object = world.CreateObject("Gate");
  // Two components on one object, each owning a timer, show that the owner is the component and
  // not the object it sits on.
  auto& dying = object.AddComponent<Pinger>();
  auto& staying = object.AddComponent<Pinger>();
  OwnerTimers::Start(dying, 0.2f, [&] { dying.Ping(); });
  OwnerTimers::Start(staying, 0.2f, [&] { staying.Ping(); });
  world.Destroy(dying);  // takes effect at the end of the next frame
  // The component is gone at the end of this frame, before its timer would be due at 0.2 in the
  // next one.
  world.Frame(0.1f);
  Frames(world, 5, 0.1f);
  EXPECT_EQ(staying.Pings, 1);

  GameObject& other = world.CreateObject("Marble");
  bool fired = false;
  OwnerTimers::Start(other, 0.2f, [&] { fired = true; });
  world.Destroy(other);
  Frames(world, 5, 0.1f);
  EXPECT_FALSE(fired);
  // The timers of destroyed owners must also leave the list, not merely stay silent.
  EXPECT_EQ(world.Service<OwnerTimers>().PendingCount(), 0u);
}

TEST(OwnerTimers, InactiveOwnerFiresAndTimeScaleZeroHolds) {
  World world;
  GameObject& owner = world.CreateObject("Marble");
  owner.SetActive(false);
  int fired = 0;
  OwnerTimers::Start(owner, 0.3f, [&] { ++fired; });
  world.Frame(0.1f);
  world.GetClock().TimeScale = 0.0f;
  // These twenty frames add no time. The timer has 0.1 s before them and needs two more frames to
  // reach 0.3.
  Frames(world, 20, 0.1f);
  EXPECT_EQ(fired, 0);
  world.GetClock().TimeScale = 1.0f;
  world.Frame(0.1f);
  EXPECT_EQ(fired, 0);
  world.Frame(0.1f);
  EXPECT_EQ(fired, 1);
}

TEST(OwnerTimers, TimerStartedInACallbackWaitsForALaterPass) {
  World world;
  GameObject& owner = world.CreateObject("Owner");
  std::vector<int64_t> innerAt;
  OwnerTimers::Start(owner, 0.1f, [&] {
    // The inner timer is due at once when the outer one fires in frame 1, but it must wait for the
    // pass of frame 2. Otherwise a callback restarting itself with no delay would never let the
    // pass end.
    OwnerTimers::Start(owner, 0.0f, [&] { innerAt.push_back(world.GetClock().FrameCount); });
  });
  Frames(world, 3, 0.1f);
  EXPECT_EQ(innerAt, std::vector<int64_t>{2});
}

TEST(OwnerTimers, CancelByHandleAndByOwner) {
  World world;
  GameObject& a = world.CreateObject("A");
  GameObject& b = world.CreateObject("B");
  std::string fired;
  TimerHandle first = OwnerTimers::Start(a, 0.1f, [&] { fired += "a1 "; });
  OwnerTimers::Start(a, 0.1f, [&] { fired += "a2 "; });
  OwnerTimers::Start(b, 0.1f, [&] { fired += "b "; });
  TimerHandle last = OwnerTimers::Start(b, 0.2f, [&] { fired += "late "; });
  EXPECT_TRUE(first.IsPending());
  first.Cancel();
  EXPECT_FALSE(first.IsPending());
  // Removes the second timer of this owner. The first is already cancelled, and the timers of the
  // other owner stay.
  OwnerTimers::Cancel(a);
  world.Frame(0.1f);
  EXPECT_EQ(fired, "b ");
  EXPECT_TRUE(last.IsPending());
  world.Frame(0.1f);
  EXPECT_EQ(fired, "b late ");
  EXPECT_FALSE(last.IsPending());
  last.Cancel();  // after firing: nothing happens
  EXPECT_FALSE(TimerHandle().IsPending());
}

TEST(OwnerTimers, CallbackCancellingALaterTimerOfTheSamePass) {
  World world;
  GameObject& owner = world.CreateObject("Owner");
  bool secondFired = false;
  // Declared before the first timer because that callback captures it by reference; it gets its
  // value only when the second timer starts.
  TimerHandle second;
  OwnerTimers::Start(owner, 0.1f, [&] { second.Cancel(); });
  second = OwnerTimers::Start(owner, 0.1f, [&] { secondFired = true; });
  // Both timers are due in this frame, so the second is cancelled when the pass has already begun.
  world.Frame(0.2f);
  EXPECT_FALSE(secondFired);
}

TEST(Invoke, CallsTheMethodOnceAndCancelInvokeLeavesOtherTimers) {
  World world;
  GameObject& object = world.CreateObject("Loader");
  auto& loader = object.AddComponent<LoudPinger>();
  // The method pointer belongs to the base class while the component is the derived one, so Invoke
  // has to accept the two types separately.
  Invoke(loader, &Pinger::Ping, 0.3f);
  EXPECT_TRUE(IsInvoking(loader));
  Frames(world, 2, 0.1f);
  EXPECT_EQ(loader.Pings, 0);
  world.Frame(0.1f);
  EXPECT_EQ(loader.Pings, 1);
  EXPECT_FALSE(IsInvoking(loader));
  Frames(world, 5, 0.1f);
  EXPECT_EQ(loader.Pings, 1);

  bool timerFired = false;
  Invoke(loader, &Pinger::Ping, 0.1f);
  // Same owner and same time as the Invoke above, so only the kind of timer tells them apart.
  OwnerTimers::Start(loader, 0.1f, [&] { timerFired = true; });
  CancelInvoke(loader);
  EXPECT_FALSE(IsInvoking(loader));
  world.Frame(0.1f);
  EXPECT_EQ(loader.Pings, 1);
  EXPECT_TRUE(timerFired);
}

TEST(Invoke, DestroyedComponentIsNotCalled) {
  World world;
  GameObject& object = world.CreateObject("Quality");
  auto& reporter = object.AddComponent<Reporter>();
  int reports = 0;
  // The counter lives outside the component, so it can be read after the component is gone.
  reporter.Sink = &reports;
  Invoke(reporter, &Reporter::Report, 0.2f);
  world.Destroy(object);
  Frames(world, 5, 0.1f);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(world.Service<OwnerTimers>().PendingCount(), 0u);
}

}  // namespace
}  // namespace tb
