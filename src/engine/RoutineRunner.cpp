#include "engine/RoutineRunner.h"

#include "engine/World.h"

#include <algorithm>
#include <cassert>

namespace tb {

namespace {
// Frame times are floats summed into a double clock: a wait of 0.15 s over three frames of
// 0.05f must not need a fourth.
constexpr double kTimeTolerance = 1e-5;

bool Live(const detail::RoutineState& r) { return !r.Ended && !r.Life.expired(); }
}  // namespace

bool RoutineHandle::IsRunning() const {
  auto state = _state.lock();
  return state && Live(*state);
}

void RoutineHandle::Stop() const {
  if (auto state = _state.lock()) state->Ended = true;
}

RoutineHandle RoutineRunner::Start(const Owner& owner, std::unique_ptr<Routine> routine) {
  assert(routine && "StartRoutine needs a routine");
  if (!routine) return {};
  auto state = std::make_shared<detail::RoutineState>();
  state->Life = owner.Life();
  state->OwnerKey = owner.Key();
  state->Body = std::move(routine);
  // Listed before its first step, so that the step can stop it (or its owner's routines).
  _routines.push_back(state);
  RunStep(*state);
  return RoutineHandle(state);
}

void RoutineRunner::StopAll(const Owner& owner) {
  for (auto& r : _routines) {
    if (r->OwnerKey == owner.Key()) r->Ended = true;
  }
}

size_t RoutineRunner::RunningCount() const {
  return static_cast<size_t>(std::count_if(_routines.begin(), _routines.end(), [](const auto& r) { return Live(*r); }));
}

void RoutineRunner::RunStep(detail::RoutineState& routine) {
  const Clock& clock = _world.GetClock();
  RoutineContext context(_world, routine.Steps);
  const WaitFor next = routine.Body->Step(context);
  ++routine.Steps;
  if (routine.Ended) return;  // stopped from inside its own step
  routine.Waiting = next;
  routine.WaitFrame = clock.FrameCount;
  switch (next.What) {
    case WaitFor::Kind::Done:
      routine.Ended = true;
      break;
    case WaitFor::Kind::NextFrame:
      break;
    case WaitFor::Kind::Seconds:
      routine.ResumeAt = clock.TimeSinceStart + (next.Seconds > 0.0f ? static_cast<double>(next.Seconds) : 0.0);
      break;
  }
}

void RoutineRunner::OnAfterUpdate(float /*deltaTime*/) {
  const Clock& clock = _world.GetClock();
  // Routines started during the pass ran their first step already and began waiting in this
  // frame; the index walk leaves them out. The states stay owned by _routines until the
  // sweep, so a reference holds while steps start or stop routines.
  const size_t count = _routines.size();
  for (size_t i = 0; i < count; ++i) {
    detail::RoutineState& r = *_routines[i];
    if (!Live(r)) continue;
    if (r.WaitFrame >= clock.FrameCount) continue;  // began waiting in this frame
    if (r.Waiting.What == WaitFor::Kind::Seconds && clock.TimeSinceStart + kTimeTolerance < r.ResumeAt) continue;
    RunStep(r);
  }
  // Ended routines let go of their bodies (and whatever those captured) here.
  std::erase_if(_routines, [](const auto& r) { return !Live(*r); });
}

RoutineHandle StartRoutine(const Owner& owner, std::unique_ptr<Routine> routine) {
  return owner.GetWorld().Service<RoutineRunner>().Start(owner, std::move(routine));
}

void StopRoutine(const RoutineHandle& routine) { routine.Stop(); }

void StopRoutines(const Owner& owner) {
  if (auto* runner = owner.GetWorld().FindService<RoutineRunner>()) runner->StopAll(owner);
}

}  // namespace tb
