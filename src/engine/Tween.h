#pragma once
// Tweens as game code writes them: a value, a transform's pose or a property the engine does
// not know, moved from its start to a target over a duration.
//
//   TweenScale(rider, Vec3(size * 1.2f), 0.15f).SetEase(Ease::OutCubic).OnComplete([&rider, size] {
//     TweenScale(rider, Vec3(size), 0.15f).SetEase(Ease::OutCubic);
//   });
//   TweenInt(*this, shown, target, 0.2f, [this](int v) { Label.SetText(std::to_string(v)); });
//
// Tweens on a transform belong to the transform's object; the others to the given owner. A
// tween that starts from the current value reads it when it starts (after its delay), not
// when it is made. The default easing is OutQuad. See TweenManager.h for the timing.

#include "engine/Easing.h"
#include "engine/Math.h"
#include "engine/Owner.h"

#include <functional>
#include <memory>

namespace tb {

class Transform;

namespace detail {
class TweenState;
}

/// A running tween as its starter holds it. The settings chain; each is ignored once the tween
/// has ended (completed, killed, or its owner destroyed), and an empty handle ignores them all.
class Tween {
 public:
  Tween() = default;
  /// The easing curve (OutQuad unless set).
  Tween& SetEase(Ease ease);
  /// Waits `seconds` from the tween's creation before it starts; no effect once it started.
  Tween& SetDelay(float seconds);
  /// Called after every update of the value, the last one included.
  Tween& OnUpdate(std::function<void()> onUpdate);
  /// Called once, after the end value has been applied.
  Tween& OnComplete(std::function<void()> onComplete);
  /// Stops the tween where it is; its completion callback is not called.
  void Kill() const;
  /// True until the tween completes, is killed or loses its owner.
  bool IsActive() const;

 private:
  friend class TweenManager;
  explicit Tween(std::weak_ptr<detail::TweenState> state) : _state(std::move(state)) {}
  std::weak_ptr<detail::TweenState> _state;
};

// --- Values ----------------------------------------------------------------------------------
/// Moves a float from `from` to `to`, handing each value to `setter`.
Tween TweenFloat(const Owner& owner, float from, float to, float duration, std::function<void(float)> setter);
/// Counts from `from` to `to` (either way) as a number label would: calls `onValue` at its
/// first update, then whenever the value rounded to the nearest whole number changes; it
/// always ends on `to`.
Tween TweenInt(const Owner& owner, int from, int to, float duration, std::function<void(int)> onValue);

/// Moves a property the engine does not know from its value at the start (read through
/// `get`) to `to`, writing it through `set`. Rotations take the shortest way.
Tween TweenValue(const Owner& owner, std::function<float()> get, std::function<void(float)> set, float to, float duration);
Tween TweenValue(const Owner& owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration);
Tween TweenValue(const Owner& owner, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration);
Tween TweenValue(const Owner& owner, std::function<Vec4()> get, std::function<void(Vec4)> set, Vec4 to, float duration);
Tween TweenValue(const Owner& owner, std::function<Color()> get, std::function<void(Color)> set, Color to, float duration);
Tween TweenValue(const Owner& owner, std::function<Quat()> get, std::function<void(Quat)> set, Quat to, float duration);
/// Moves only the alpha of a colour to `alpha`; the colour's other channels are read afresh at
/// each update, so a change made to them meanwhile stays.
Tween TweenColorAlpha(const Owner& owner, std::function<Color()> get, std::function<void(Color)> set, float alpha,
                      float duration);
/// Moves a fill amount to `to`, limited to [0, 1].
Tween TweenFill(const Owner& owner, std::function<float()> get, std::function<void(float)> set, float to, float duration);

// --- Transforms (owned by the transform's object) ---------------------------------------------
Tween TweenPosition(Transform& transform, Vec3 to, float duration);
Tween TweenLocalPosition(Transform& transform, Vec3 to, float duration);
/// Moves the local scale.
Tween TweenScale(Transform& transform, Vec3 to, float duration);
/// Moves the local scale from `from` (applied at the start) to `to`.
Tween TweenScale(Transform& transform, Vec3 from, Vec3 to, float duration);
/// Moves one axis (0 x, 1 y, 2 z) of the local scale; the other two are left as they are.
Tween TweenScaleAxis(Transform& transform, int axis, float to, float duration);
/// Turns the world rotation to `to` the shortest way.
Tween TweenRotation(Transform& transform, Quat to, float duration);
Tween TweenLocalRotation(Transform& transform, Quat to, float duration);
/// Turns to the rotation of euler angles `degrees`, the shortest way.
Tween TweenEuler(Transform& transform, Vec3 degrees, float duration);
Tween TweenLocalEuler(Transform& transform, Vec3 degrees, float duration);

/// Kills every running tween of `owner`.
void KillTweens(const Owner& owner);

}  // namespace tb
