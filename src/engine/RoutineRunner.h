#pragma once
// Runs the World's stepwise routines, first of the passes after the frame update.
//
// A routine's first step runs at once, inside the call that starts it. Each later step runs
// in a routines pass when its wait is over; a routine never resumes in the frame in which it
// began waiting (Wait::Seconds(0) waits for the next frame too). Seconds are scaled time, so
// a time scale of 0 holds them. A routine keeps going while its owner is inactive and ends,
// without running again, once its owner has been destroyed.

#include "engine/Owner.h"
#include "engine/Routine.h"
#include "engine/WorldService.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tb {

class World;

namespace detail {
struct RoutineState {
  std::weak_ptr<LifeToken> Life;
  const LifeToken* OwnerKey = nullptr;
  std::unique_ptr<Routine> Body;
  WaitFor Waiting;
  int64_t WaitFrame = 0;  // the frame in which the current wait began
  double ResumeAt = 0.0;  // for Seconds
  int Steps = 0;
  bool Ended = false;     // done or stopped
};
}  // namespace detail

/// A started routine as its starter holds it; reads as not running once it is done, stopped
/// or its owner is gone.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool IsRunning() const;
  /// Ends the routine; it does not run again (a step under way finishes).
  void Stop() const;

 private:
  friend class RoutineRunner;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : _state(std::move(state)) {}
  std::weak_ptr<detail::RoutineState> _state;
};

class RoutineRunner final : public WorldService {
 public:
  explicit RoutineRunner(World& world) : _world(world) {}
  int Order() const override { return 100; }
  void OnAfterUpdate(float deltaTime) override;

  /// Starts `routine` for `owner` and runs its first step now.
  RoutineHandle Start(const Owner& owner, std::unique_ptr<Routine> routine);
  /// Stops every routine of `owner`.
  void StopAll(const Owner& owner);
  /// Routines not yet done or stopped (for tools and tests).
  size_t RunningCount() const;

 private:
  void RunStep(detail::RoutineState& routine);

  World& _world;
  std::vector<std::shared_ptr<detail::RoutineState>> _routines;  // in start order
};

/// Starts a routine in the owner's World; its first step runs before this returns.
RoutineHandle StartRoutine(const Owner& owner, std::unique_ptr<Routine> routine);
/// Starts a routine made of a callable `WaitFor(RoutineContext&)`.
template <typename Fn>
  requires std::is_invocable_r_v<WaitFor, Fn&, RoutineContext&>
RoutineHandle StartRoutine(const Owner& owner, Fn&& fn) {
  return StartRoutine(owner, std::make_unique<LambdaRoutine<std::decay_t<Fn>>>(std::forward<Fn>(fn)));
}
/// Ends one routine (nothing happens when it already ended).
void StopRoutine(const RoutineHandle& routine);
/// Ends every routine of `owner`.
void StopRoutines(const Owner& owner);

}  // namespace tb
