#pragma once
// One-shot timers that belong to a component or an object and end with it, and delayed
// method calls built on them.
//
//   OwnerTimers::Start(*this, 2.5f, [this] { if (!_completed) Fail(); });
//   Invoke(*this, &Loader::SwitchScene, Delay);
//
// Timers count scaled frame time (a time scale of 0 holds them) and fire in the timers pass
// of the first frame whose time reaches their end: never earlier, in order of their end
// time, and in start order when the end times are equal. A timer started while the timers
// pass runs (from a callback) fires in a later pass at the earliest. A timer keeps going
// while its owner is inactive; it is dropped unfired once its owner has been destroyed.

#include "engine/Owner.h"
#include "engine/WorldService.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace tb {

class World;

namespace detail {
struct TimerState {
  std::weak_ptr<LifeToken> Life;
  const LifeToken* OwnerKey = nullptr;
  double DueAt = 0.0;
  std::function<void()> OnComplete;
  bool IsInvoke = false;
  bool Ended = false;  // fired or cancelled
};
}  // namespace detail

/// A started timer as its starter holds it; reads as not pending once it fired, was cancelled
/// or its owner is gone.
class TimerHandle {
 public:
  TimerHandle() = default;
  /// True while the timer waits to fire.
  bool IsPending() const;
  /// Stops the timer without firing it (nothing happens when it already ended).
  void Cancel() const;

 private:
  friend class OwnerTimers;
  explicit TimerHandle(std::weak_ptr<detail::TimerState> state) : _state(std::move(state)) {}
  std::weak_ptr<detail::TimerState> _state;
};

class OwnerTimers final : public WorldService {
 public:
  explicit OwnerTimers(World& world) : _world(world) {}
  int Order() const override { return 200; }
  void OnAfterUpdate(float deltaTime) override;

  /// Starts a one-shot timer of `seconds` (negative counts as 0) in the owner's World; calls
  /// `onComplete` once when it has elapsed, unless cancelled or the owner is destroyed first.
  static TimerHandle Start(const Owner& owner, float seconds, std::function<void()> onComplete);
  /// Cancels every pending timer of `owner` (its delayed calls included).
  static void Cancel(const Owner& owner);

  /// The same on this World's service.
  TimerHandle Add(const Owner& owner, float seconds, std::function<void()> onComplete, bool isInvoke = false);
  void CancelAll(const Owner& owner, bool invokesOnly = false);
  /// True when `owner` has a pending timer (only delayed calls with `invokesOnly`).
  bool HasPending(const Owner& owner, bool invokesOnly = false) const;
  /// Timers waiting to fire (for tools and tests).
  size_t PendingCount() const;

 private:
  World& _world;
  std::vector<std::shared_ptr<detail::TimerState>> _timers;  // in start order
  std::vector<detail::TimerState*> _due;                    // reused by each pass
};

namespace detail {
TimerHandle StartInvoke(const Component& component, float seconds, std::function<void()> call);
}  // namespace detail

/// Calls `component.*method()` after `seconds` of scaled time, unless the component is
/// destroyed first or CancelInvoke is called.
template <typename T, typename C>
TimerHandle Invoke(T& component, void (C::*method)(), float seconds) {
  static_assert(std::is_base_of_v<Component, T> && std::is_base_of_v<C, T>,
                "Invoke calls a method of the component it is given");
  T* target = &component;
  return detail::StartInvoke(component, seconds, [target, method] { (target->*method)(); });
}

/// Cancels every delayed call of `component` (its other timers go on).
void CancelInvoke(const Component& component);
/// True while `component` has a delayed call waiting.
bool IsInvoking(const Component& component);

}  // namespace tb
