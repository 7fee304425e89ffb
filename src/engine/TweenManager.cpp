#include "engine/TweenManager.h"

#include "engine/Tween.h"
#include "engine/World.h"

#include <algorithm>

namespace tb {

namespace {
// Frame times are floats summed into a double clock: without a little slack a tween of 0.2 s
// over ten frames of 0.02f would need an eleventh frame to arrive.
constexpr double kTimeTolerance = 1e-5;
}  // namespace

TweenManager& TweenManager::Of(const Owner& owner) { return owner.GetWorld().Service<TweenManager>(); }

Tween TweenManager::Add(const Owner& owner, float duration, std::shared_ptr<detail::TweenState> state) {
  state->Life = owner.Life();
  state->OwnerKey = owner.Key();
  state->CreatedAt = _world.GetClock().TimeSinceStart;
  state->Duration = duration > 0.0f ? duration : 0.0f;  // NaN too
  state->InverseDuration = state->Duration > 0.0f ? 1.0 / static_cast<double>(state->Duration) : 0.0;
  _tweens.push_back(state);
  return Tween(state);
}

void TweenManager::KillAll(const Owner& owner) {
  for (auto& t : _tweens) {
    if (t->OwnerKey == owner.Key()) t->Ended = true;
  }
}

size_t TweenManager::RunningCount() const {
  return static_cast<size_t>(std::count_if(_tweens.begin(), _tweens.end(),
                                           [](const auto& t) { return !t->Ended && !t->Life.expired(); }));
}

void TweenManager::OnAfterUpdate(float /*deltaTime*/) {
  const double now = _world.GetClock().TimeSinceStart;
  // Tweens made by callbacks during the pass are appended and wait for the next pass. The
  // states stay owned by _tweens until the sweep, so a reference holds through callbacks.
  const size_t count = _tweens.size();
  for (size_t i = 0; i < count; ++i) Advance(*_tweens[i], now);
  std::erase_if(_tweens, [](const auto& t) { return t->Ended || t->Life.expired(); });
}

void TweenManager::Advance(detail::TweenState& tween, double now) {
  if (tween.Ended) return;
  // Checked before anything is touched: the owner (and whatever the tween writes to) may be
  // gone, even in the middle of the pass when a callback loaded a scene at once.
  if (tween.Life.expired()) {
    tween.Ended = true;
    return;
  }
  const double elapsed = now - tween.CreatedAt - static_cast<double>(tween.Delay);
  if (elapsed + kTimeTolerance < 0.0) return;  // still in its delay
  if (!tween.Began) {
    tween.Began = true;
    tween.Begin();
    if (tween.Ended) return;
  }
  const bool finished = elapsed + kTimeTolerance >= static_cast<double>(tween.Duration);
  const float progress = finished ? 1.0f : static_cast<float>(elapsed * tween.InverseDuration);
  tween.Apply(finished ? 1.0f : EaseProgress(tween.Curve, progress));
  // Any callback (a setter included) may kill the tween or end its owner's life.
  auto stopped = [&tween] { return tween.Ended || tween.Life.expired(); };
  if (tween.OnUpdate && !stopped()) tween.OnUpdate();
  if (!finished || stopped()) return;
  tween.Ended = true;
  // Moved out so that what the callbacks hold is released once they have run.
  std::function<void()> complete = std::move(tween.OnComplete);
  tween.OnUpdate = nullptr;
  if (complete) complete();
}

}  // namespace tb
