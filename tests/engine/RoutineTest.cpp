/*
 * Drives routines one frame at a time through a World and pins, by exact frame number, when their
 * steps run. A step returns what it waits for; the first step runs inside StartRoutine, and later
 * ones run while the Frames helper or a test calls World::Frame. Steps leave their trace in a
 * list, counter or string, so expected values include the step made at the start as well as those
 * of later frames. No World is shared between tests, so frame numbers start again from 0 in each.
 */
#include "engine/OwnerTimers.h"
#include "engine/RoutineRunner.h"
#include "engine/Tween.h"
#include "engine/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

void Frames(World& world, int count, float deltaTime) {
  for (int i = 0; i < count; ++i) world.Frame(deltaTime);
}

// The count is 0 until the first Frame call and already 1 inside that call, so a step run by the
// first frame records 1.
int64_t FrameOf(const World& world) { return world.GetClock().FrameCount; }

// Waits a while of game time, then destroys its object: written as a routine class.
class DestroyAfter final : public Routine {
 public:
  DestroyAfter(GameObject& object, float seconds) : _object(&object), _seconds(seconds) {}
  WaitFor Step(RoutineContext& context) override {
    if (context.StepIndex() == 0) return Wait::Seconds(_seconds);
    context.GetWorld().Destroy(*_object);
    return Wait::Done();
  }

 private:
  // Not owned. The test passes this same object as the routine's owner, so the routine ends with
  // the object it points to.
  GameObject* _object;
  float _seconds;
};

// Starts a routine from its frame update, as game components do.
struct Starter : Component {
  TB_COMPONENT(Starter)
  int64_t StartFrame = 3;
  WaitFor First = Wait::NextFrame();
  std::vector<int64_t> Steps;
  void OnUpdate() override {
    // The count equals StartFrame in one frame only, which keeps the component from starting a
    // second routine.
    if (FrameOf(GetWorld()) != StartFrame) return;
    StartRoutine(*this, [this](RoutineContext& c) -> WaitFor {
      Steps.push_back(FrameOf(GetWorld()));
      return c.StepIndex() == 0 ? First : Wait::Done();
    });
  }
};

TEST(Routine, FirstStepRunsAtOnceThenOneStepAFrame) {
  World world;
  GameObject& owner = world.CreateObject("Body");
  std::vector<int64_t> steps;
  RoutineHandle handle = StartRoutine(owner, [&](RoutineContext& c) -> WaitFor {
    steps.push_back(FrameOf(world));
    // Indices 0, 1 and 2 ask for another frame and index 3 finishes: four steps, in frames 0 to 3.
    // The last two of the five frames add nothing.
    return c.StepIndex() < 3 ? Wait::NextFrame() : Wait::Done();
  });
  EXPECT_EQ(steps, std::vector<int64_t>{0});
  EXPECT_TRUE(handle.IsRunning());
  Frames(world, 5, 0.1f);
  EXPECT_EQ(steps, (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_FALSE(handle.IsRunning());
  EXPECT_EQ(world.Service<RoutineRunner>().RunningCount(), 0u);
}

TEST(Routine, NeverResumesInTheFrameItBeganWaiting) {
  // Started in the frame update of frame 3, before that frame's routines pass.
  struct Case {
    const char* Name;
    WaitFor First;
  };
  // A zero wait has no time left to run when frame 3 reaches its routines pass, so a runner that
  // checked only the time would give {3, 3}. It has to hold until frame 4, like a next-frame wait.
  const Case cases[] = {{"next frame", Wait::NextFrame()}, {"zero seconds", Wait::Seconds(0.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    World world;
    auto& starter = world.CreateObject("Starter").AddComponent<Starter>();
    starter.First = c.First;
    Frames(world, 6, 0.1f);
    EXPECT_EQ(starter.Steps, (std::vector<int64_t>{3, 4}));
  }
}

TEST(Routine, SecondsWaitScaledTime) {
  struct Case {
    const char* Name;
    float Seconds;
    float DeltaTime;
    int64_t ResumeFrame;
  };
  // 0.12 s falls between frame 2 (0.10 s) and frame 3 (0.15 s), so the routine resumes in 3. The
  // last case adds 0.02f fifty times, where float rounding can leave the sum just off 1.0, and
  // still asks for frame 50, not 49 or 51.
  const Case cases[] = {
      {"three frames", 0.15f, 0.05f, 3},
      {"between frames", 0.12f, 0.05f, 3},
      {"one second in fifty float frames", 1.0f, 0.02f, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    World world;
    GameObject& owner = world.CreateObject("Owner");
    int64_t resumedAt = -1;
    StartRoutine(owner, [&, c](RoutineContext& ctx) -> WaitFor {
      if (ctx.StepIndex() == 0) return Wait::Seconds(c.Seconds);
      resumedAt = FrameOf(world);
      return Wait::Done();
    });
    Frames(world, 60, c.DeltaTime);
    EXPECT_EQ(resumedAt, c.ResumeFrame);
  }
}

TEST(Routine, SetsALongListLooseTwentyAFrame) {
  // 45 items: one in the starting frame, then 20, 20 and 4, then a check 0.15 s later.
  World world;
  GameObject& body = world.CreateObject("Body");
  const std::vector<int> items(45, 0);
  std::vector<int> perFrame(12, 0);
  int64_t checkedAt = -1;
  world.Frame(0.05f);
  // Both i and counted live in the lambda itself; mutable lets them carry over from step to step.
  StartRoutine(body, [&, i = size_t{0}, counted = false](RoutineContext&) mutable -> WaitFor {
    if (!counted) {
      while (i < items.size()) {
        ++perFrame[static_cast<size_t>(FrameOf(world))];
        // i++ moves on before the return, so the item just counted is not counted again. Item 0
        // ends frame 1, items 1 to 20 fill frame 2, 21 to 40 fill frame 3, and 41 to 44 run out in
        // frame 4.
        if (i++ % 20 == 0) return Wait::NextFrame();
      }
      counted = true;
      return Wait::Seconds(0.15f);
    }
    checkedAt = FrameOf(world);
    return Wait::Done();
  });
  Frames(world, 10, 0.05f);
  EXPECT_EQ(perFrame, (std::vector<int>{0, 1, 20, 20, 4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(checkedAt, 7);
}

TEST(Routine, EndsWithItsOwner) {
  World world;
  GameObject& body = world.CreateObject("Body");
  GameObject& other = world.CreateObject("Other");
  int bodySteps = 0;
  int otherSteps = 0;
  StartRoutine(body, [&](RoutineContext&) {
    ++bodySteps;
    return Wait::NextFrame();
  });
  StartRoutine(other, [&](RoutineContext&) {
    ++otherSteps;
    return Wait::NextFrame();
  });
  world.Frame(0.1f);
  world.Destroy(body);
  world.Frame(0.1f);  // takes effect at the end of this frame
  const int stepsWhenGone = bodySteps;
  Frames(world, 5, 0.1f);
  EXPECT_EQ(bodySteps, stepsWhenGone);
  // One step at the start, two in the single frames and five in the loop make 8, so the neighbour
  // missed none.
  EXPECT_EQ(otherSteps, 8);
}

TEST(Routine, StopByHandleAndByOwner) {
  World world;
  GameObject& a = world.CreateObject("A");
  GameObject& b = world.CreateObject("B");
  std::string log;
  auto loop = [&log](char name) {
    return [&log, name](RoutineContext&) {
      log += name;
      return Wait::NextFrame();
    };
  };
  RoutineHandle a1 = StartRoutine(a, loop('a'));
  StartRoutine(a, loop('A'));
  StartRoutine(b, loop('b'));
  // A routine that stops itself from inside its step does not run again.
  RoutineHandle self;
  self = StartRoutine(b, [&](RoutineContext& c) {
    log += 's';
    // StartRoutine runs step 0 before it returns, so self is assigned only afterwards; index 1 is
    // the earliest step that can see the real handle. The NextFrame returned after the stop has no
    // effect.
    if (c.StepIndex() == 1) StopRoutine(self);
    return Wait::NextFrame();
  });
  world.Frame(0.1f);
  EXPECT_EQ(log, "aAbs" "aAbs");
  StopRoutine(a1);
  world.Frame(0.1f);
  EXPECT_EQ(log, "aAbsaAbs" "Ab");
  StopRoutines(a);
  world.Frame(0.1f);
  EXPECT_EQ(log, "aAbsaAbsAb" "b");
  EXPECT_FALSE(a1.IsRunning());
  EXPECT_FALSE(self.IsRunning());
}

TEST(Routine, RoutineClassWaitsGameTimeThenDestroys) {
  World world;
  GameObject& effect = world.CreateObject("Effect");
  const Handle<GameObject> watched(&effect);
  world.GetClock().TimeScale = 0.0f;
  StartRoutine(effect, std::make_unique<DestroyAfter>(effect, 0.5f));
  Frames(world, 20, 0.1f);
  EXPECT_TRUE(watched);  // time stands still
  world.GetClock().TimeScale = 1.0f;
  // Four frames bring 0.4 s of the 0.5 s and the fifth completes it. The 20 frames at scale 0
  // added nothing.
  Frames(world, 4, 0.1f);
  EXPECT_TRUE(watched);
  world.Frame(0.1f);
  EXPECT_FALSE(watched);
}

TEST(Routine, InactiveOwnerKeepsRunning) {
  World world;
  GameObject& owner = world.CreateObject("Owner");
  owner.SetActive(false);
  int steps = 0;
  StartRoutine(owner, [&](RoutineContext&) {
    ++steps;
    return Wait::NextFrame();
  });
  Frames(world, 3, 0.1f);
  // One step at the start plus one in each of three frames: switching the owner off pauses
  // nothing.
  EXPECT_EQ(steps, 4);
}

// Records when its own callbacks run, against routines, timers and tweens of one frame.
struct FrameOrder : Component {
  TB_COMPONENT(FrameOrder)
  std::string* Log = nullptr;
  void OnUpdate() override { *Log += "update "; }
  void OnLateUpdate() override { *Log += "late "; }
};

TEST(Routine, FramePassesRunRoutinesThenTimersThenTweensBetweenUpdateAndLateUpdate) {
  World world;
  GameObject& object = world.CreateObject("Object");
  std::string log;
  object.AddComponent<FrameOrder>().Log = &log;
  // Made in reverse of their order, so that creation order cannot explain the result.
  TweenFloat(object, 0.0f, 1.0f, 0.0f, [&](float) { log += "tween "; });
  // The zero delay, the zero-length tween and the next-frame wait all fall due in the same Frame
  // call, so the log shows the order of the passes alone.
  OwnerTimers::Start(object, 0.0f, [&] { log += "timer "; });
  StartRoutine(object, [&](RoutineContext& c) {
    if (c.StepIndex() == 0) return Wait::NextFrame();
    log += "routine ";
    return Wait::Done();
  });
  world.Frame(0.1f);
  EXPECT_EQ(log, "update routine timer tween late ");
}

}  // namespace
}  // namespace tb
