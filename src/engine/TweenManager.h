#pragma once
// Runs the World's tweens, once a frame after the frame update (after routines and timers).
//
// A tween belongs to an owner and ends with it. Its clock is the scaled frame time (a time
// scale of 0 holds it) counted from the moment it was made; it waits out its delay, then
// reads its start values and moves to its end values over its duration. Each update applies
// the value, then calls its update callback; the last one applies the exact end value, then
// its completion callback, which may start new tweens. Tweens made while this pass runs get
// their first update in the next pass. Two tweens on one property both run, the later one
// writing last.

#include "engine/Easing.h"
#include "engine/Owner.h"
#include "engine/WorldService.h"

#include <functional>
#include <memory>
#include <vector>

namespace tb {

class Tween;
class World;

namespace detail {
/// One running tween: the timing the manager keeps, and what it moves (defined by each kind).
class TweenState {
 public:
  virtual ~TweenState() = default;
  /// Reads the start values, once, when the delay is over.
  virtual void Begin() {}
  /// Applies the value at eased progress `eased`; 1 applies the exact end value.
  virtual void Apply(float eased) = 0;

  std::weak_ptr<LifeToken> Life;
  const LifeToken* OwnerKey = nullptr;
  double CreatedAt = 0.0;
  float Duration = 0.0f;
  double InverseDuration = 0.0;  // a multiply in each update instead of a divide
  float Delay = 0.0f;
  Ease Curve = Ease::OutQuad;
  bool Began = false;
  bool Ended = false;  // completed or killed
  std::function<void()> OnUpdate;
  std::function<void()> OnComplete;
};
}  // namespace detail

class TweenManager final : public WorldService {
 public:
  explicit TweenManager(World& world) : _world(world) {}
  int Order() const override { return 300; }
  void OnAfterUpdate(float deltaTime) override;

  /// The tween service of the owner's World.
  static TweenManager& Of(const Owner& owner);

  /// Starts `state` for `owner` with `duration` (negative counts as 0); the tween helpers
  /// of Tween.h build the states.
  Tween Add(const Owner& owner, float duration, std::shared_ptr<detail::TweenState> state);
  /// Kills every running tween of `owner` (no completion callbacks).
  void KillAll(const Owner& owner);
  /// Tweens not yet completed or killed (for tools and tests).
  size_t RunningCount() const;

 private:
  void Advance(detail::TweenState& tween, double now);

  World& _world;
  std::vector<std::shared_ptr<detail::TweenState>> _tweens;  // in creation order
};

}  // namespace tb
