#include "engine/OwnerTimers.h"

#include "engine/World.h"

#include <algorithm>

namespace tb {

namespace {
// Frame times are floats summed into a double clock: a timer of 1 s over fifty frames of
// 0.02f would otherwise miss its frame by a rounding error and fire one frame late.
constexpr double kTimeTolerance = 1e-5;

bool Matches(const detail::TimerState& t, const Owner& owner, bool invokesOnly) {
  return t.OwnerKey == owner.Key() && (!invokesOnly || t.IsInvoke);
}

bool Pending(const detail::TimerState& t) { return !t.Ended && !t.Life.expired(); }
}  // namespace

bool TimerHandle::IsPending() const {
  auto state = _state.lock();
  return state && Pending(*state);
}

void TimerHandle::Cancel() const {
  if (auto state = _state.lock()) state->Ended = true;
}

TimerHandle OwnerTimers::Start(const Owner& owner, float seconds, std::function<void()> onComplete) {
  return owner.GetWorld().Service<OwnerTimers>().Add(owner, seconds, std::move(onComplete));
}

void OwnerTimers::Cancel(const Owner& owner) {
  if (auto* timers = owner.GetWorld().FindService<OwnerTimers>()) timers->CancelAll(owner);
}

TimerHandle OwnerTimers::Add(const Owner& owner, float seconds, std::function<void()> onComplete, bool isInvoke) {
  auto state = std::make_shared<detail::TimerState>();
  state->Life = owner.Life();
  state->OwnerKey = owner.Key();
  // Negative and NaN lengths fire at the first chance instead of never.
  state->DueAt = _world.GetClock().TimeSinceStart + (seconds > 0.0f ? static_cast<double>(seconds) : 0.0);
  state->OnComplete = std::move(onComplete);
  state->IsInvoke = isInvoke;
  _timers.push_back(state);
  return TimerHandle(state);
}

void OwnerTimers::CancelAll(const Owner& owner, bool invokesOnly) {
  for (auto& t : _timers) {
    if (Matches(*t, owner, invokesOnly)) t->Ended = true;
  }
}

bool OwnerTimers::HasPending(const Owner& owner, bool invokesOnly) const {
  return std::any_of(_timers.begin(), _timers.end(),
                     [&](const auto& t) { return Matches(*t, owner, invokesOnly) && Pending(*t); });
}

size_t OwnerTimers::PendingCount() const {
  return static_cast<size_t>(std::count_if(_timers.begin(), _timers.end(), [](const auto& t) { return Pending(*t); }));
}

void OwnerTimers::OnAfterUpdate(float /*deltaTime*/) {
  const double now = _world.GetClock().TimeSinceStart;
  // Only the timers that exist now take part; callbacks may append more. The states stay
  // owned by _timers until the sweep below, so the raw pointers hold through the callbacks.
  _due.clear();
  for (const auto& t : _timers) {
    if (!t->Ended && now + kTimeTolerance >= t->DueAt) _due.push_back(t.get());
  }
  std::stable_sort(_due.begin(), _due.end(),
                   [](const detail::TimerState* a, const detail::TimerState* b) { return a->DueAt < b->DueAt; });
  for (detail::TimerState* t : _due) {
    // Checked one by one: an earlier callback may cancel this timer or destroy its owner.
    if (t->Ended) continue;
    t->Ended = true;
    if (t->Life.expired()) continue;
    // Moved out so that what the callback holds is released once it has run.
    std::function<void()> fire = std::move(t->OnComplete);
    if (fire) fire();
  }
  _due.clear();
  std::erase_if(_timers, [](const auto& t) { return !Pending(*t); });
}

TimerHandle detail::StartInvoke(const Component& component, float seconds, std::function<void()> call) {
  return component.GetWorld().Service<OwnerTimers>().Add(component, seconds, std::move(call), true);
}

void CancelInvoke(const Component& component) {
  if (auto* timers = component.GetWorld().FindService<OwnerTimers>()) timers->CancelAll(component, true);
}

bool IsInvoking(const Component& component) {
  const auto* timers = component.GetWorld().FindService<OwnerTimers>();
  return timers && timers->HasPending(component, true);
}

}  // namespace tb
