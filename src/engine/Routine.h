#pragma once
// A stepwise routine: a small resumable object that does a piece of work each time it runs
// and says what it waits for before the next piece: the next frame, some seconds of scaled
// time, or nothing more (done). Its state lives in its members (or a lambda's captures), and
// a counter of steps lets it tell where it stands.
//
//   StartRoutine(*this, [this, i = size_t{0}](RoutineContext&) mutable -> WaitFor {
//     while (i < _voxels.size()) {
//       SetLoose(_voxels[i]);
//       if (i++ % 20 == 0) return Wait::NextFrame();
//     }
//     return Wait::Done();
//   });
//
// See RoutineRunner.h for when routines run.

#include <type_traits>
#include <utility>

namespace tb {

class World;

/// What a routine waits for before its next step.
struct WaitFor {
  enum class Kind { NextFrame, Seconds, Done };
  Kind What = Kind::Done;
  float Seconds = 0.0f;
};

namespace Wait {
/// Resume in the routines pass of the next frame.
inline WaitFor NextFrame() { return {WaitFor::Kind::NextFrame, 0.0f}; }
/// Resume once `seconds` of scaled time have passed (in a later frame, even for 0).
inline WaitFor Seconds(float seconds) { return {WaitFor::Kind::Seconds, seconds}; }
/// The routine has finished.
inline WaitFor Done() { return {WaitFor::Kind::Done, 0.0f}; }
}  // namespace Wait

/// What a routine's step may know about its run.
class RoutineContext {
 public:
  RoutineContext(World& world, int stepIndex) : _world(world), _stepIndex(stepIndex) {}
  World& GetWorld() const { return _world; }
  /// 0 in the first step, then 1, 2 ... : where a routine written as stages stands.
  int StepIndex() const { return _stepIndex; }

 private:
  World& _world;
  int _stepIndex;
};

/// The base of a routine written as a class.
class Routine {
 public:
  virtual ~Routine() = default;
  /// Does the work up to the next wait and says what that wait is.
  virtual WaitFor Step(RoutineContext& context) = 0;
};

/// A routine made from a callable `WaitFor(RoutineContext&)` (usually a mutable lambda).
template <typename Fn>
class LambdaRoutine final : public Routine {
 public:
  explicit LambdaRoutine(Fn fn) : _fn(std::move(fn)) {}
  WaitFor Step(RoutineContext& context) override { return _fn(context); }

 private:
  Fn _fn;
};

}  // namespace tb
