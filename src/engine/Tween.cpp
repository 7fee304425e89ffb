/*
 * Turns a request to move a value into a tween state and registers it with the TweenManager of the
 * owner's World. The manager owns the state and drives it: Begin once when the delay is over, then
 * Apply in each pass with the eased progress. A Tween handle holds only a weak pointer, so its
 * setters lock it first and do nothing once the state is gone. The transform helpers build on the
 * same value tween, with small lambdas that read and write the pose.
 */
#include "engine/Tween.h"

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/TweenManager.h"
#include "engine/World.h"

#include <algorithm>
#include <cmath>

namespace tb {

// ============================================================================================
// Handle
// ============================================================================================

Tween& Tween::SetEase(Ease ease) {
  // The curve is looked up again in each update, so a change halfway through makes the value jump
  // to where the new curve stands at the same progress.
  if (auto s = _state.lock(); s && !s->Ended) s->Curve = ease;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  // A second call replaces the delay rather than adding to it, and NaN or a negative value gives
  // 0. Once the tween has begun the delay is fixed, because elapsed time is computed from it and
  // the value would jump.
  if (auto s = _state.lock(); s && !s->Ended && !s->Began) s->Delay = seconds > 0.0f ? seconds : 0.0f;
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> onUpdate) {
  if (auto s = _state.lock(); s && !s->Ended) s->OnUpdate = std::move(onUpdate);
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> onComplete) {
  // Ended is already true while the completion callback runs, so setting a new one from inside it
  // has no effect.
  if (auto s = _state.lock(); s && !s->Ended) s->OnComplete = std::move(onComplete);
  return *this;
}

void Tween::Kill() const {
  // Only marks the state. The manager drops it, along with what its callbacks hold, in the sweep
  // that closes its next pass.
  if (auto s = _state.lock()) s->Ended = true;
}

bool Tween::IsActive() const {
  auto s = _state.lock();
  // An owner can die before the manager's next pass has marked the tween as ended, so its life is
  // checked here as well.
  return s && !s->Ended && !s->Life.expired();
}

// ============================================================================================
// Kinds of tweens
// ============================================================================================

namespace {

// From 2 to 6 at t = 0.25 this gives 3. At t = 1 rounding can miss b slightly, which is why the
// callers write the end value itself instead.
float Interpolate(float a, float b, float t) { return a + (b - a) * t; }
Vec2 Interpolate(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
Vec3 Interpolate(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
Vec4 Interpolate(Vec4 a, Vec4 b, float t) { return a + (b - a) * t; }
Color Interpolate(Color a, Color b, float t) {
  return {Interpolate(a.r, b.r, t), Interpolate(a.g, b.g, t), Interpolate(a.b, b.b, t), Interpolate(a.a, b.a, t)};
}
// q and -q are the same rotation; slerp flips one of them when they lie more than half way apart.
// Normalizing keeps rounding errors out of the result.
Quat Interpolate(Quat a, Quat b, float t) { return glm::normalize(glm::slerp(a, b, t)); }  // the short way

/// Moves a value of type T from `from` to `to`. With `readFrom`, `from` is read through `read`
/// when the tween starts. The callables are stored as they are (no std::function for the
/// engine's own kinds), so that many transform tweens update cheaply.
template <typename T, typename Read, typename Write>
class ValueTween final : public detail::TweenState {
 public:
  // With readFrom, the given from is only a filler until Begin replaces it.
  ValueTween(Read read, Write write, T from, T to, bool readFrom)
      : _read(std::move(read)), _write(std::move(write)), _from(from), _to(to), _readFrom(readFrom) {}
  void Begin() override {
    if (_readFrom) _from = _read();
  }
  void Apply(float eased) override { _write(eased >= 1.0f ? _to : Interpolate(_from, _to, eased)); }

 private:
  Read _read;
  Write _write;
  T _from;
  T _to;
  bool _readFrom;
};

template <typename T, typename Read, typename Write>
Tween StartValue(const Owner& owner, float duration, Read read, Write write, T from, T to, bool readFrom) {
  // T is named by the caller while Read and Write are deduced, so each pair of lambdas gets its
  // own state type and is called directly.
  auto state = std::make_shared<ValueTween<T, Read, Write>>(std::move(read), std::move(write), from, to, readFrom);
  return TweenManager::Of(owner).Add(owner, duration, std::move(state));
}

/// Reads the value at the start from a getter, writes through a setter.
template <typename T>
Tween StartGetSet(const Owner& owner, std::function<T()> get, std::function<void(T)> set, T to, float duration) {
  // Calling an empty std::function throws, and that would happen later, inside the manager's pass.
  // The empty handle returned here still accepts chained settings.
  if (!get || !set) {
    Log::Error("A tween needs both a getter and a setter; none was started");
    return {};
  }
  return StartValue<T>(owner, duration, std::move(get), std::move(set), to, to, true);
}

/// A number counter: whole numbers, each written once.
class IntTween final : public detail::TweenState {
 public:
  IntTween(int from, int to, std::function<void(int)> onValue) : _from(from), _to(to), _onValue(std::move(onValue)) {}
  void Apply(float eased) override {
    // Worked out in double, since the difference of two ints can overflow an int and a float
    // cannot hold every large whole number. From 0 to 10 at 0.26 gives 2.6, which is written as 3.
    const int value = eased >= 1.0f
                          ? _to
                          : static_cast<int>(std::lround(static_cast<double>(_from) +
                                                         (static_cast<double>(_to) - _from) * static_cast<double>(eased)));
    // _last starts at 0, so without _written a count that begins at 0 would skip its first call.
    if (_written && value == _last) return;
    _written = true;
    _last = value;
    // An empty callback is accepted: the tween then only keeps time for its update and completion
    // callbacks.
    if (_onValue) _onValue(value);
  }

 private:
  int _from;
  int _to;
  std::function<void(int)> _onValue;
  bool _written = false;
  int _last = 0;
};

/// The alpha of a colour; the other channels are read at each update.
class AlphaTween final : public detail::TweenState {
 public:
  AlphaTween(std::function<Color()> get, std::function<void(Color)> set, float to)
      : _get(std::move(get)), _set(std::move(set)), _to(to) {}
  void Begin() override { _from = _get().a; }
  void Apply(float eased) override {
    Color c = _get();
    // Starts from the alpha kept by Begin, not from c.a, which already holds the previous update's
    // result and would make the steps compound.
    c.a = eased >= 1.0f ? _to : Interpolate(_from, _to, eased);
    _set(c);
  }

 private:
  std::function<Color()> _get;
  std::function<void(Color)> _set;
  float _from = 0.0f;
  float _to;
};

}  // namespace

// ============================================================================================
// Values
// ============================================================================================

Tween TweenFloat(const Owner& owner, float from, float to, float duration, std::function<void(float)> setter) {
  if (!setter) {
    Log::Error("A float tween needs a setter; none was started");
    return {};
  }
  // Fills the Read parameter only; it is not called because readFrom is false.
  auto none = [] { return 0.0f; };
  return StartValue<float>(owner, duration, none, std::move(setter), from, to, false);
}

Tween TweenInt(const Owner& owner, int from, int to, float duration, std::function<void(int)> onValue) {
  return TweenManager::Of(owner).Add(owner, duration, std::make_shared<IntTween>(from, to, std::move(onValue)));
}

Tween TweenValue(const Owner& owner, std::function<float()> get, std::function<void(float)> set, float to, float duration) {
  return StartGetSet<float>(owner, std::move(get), std::move(set), to, duration);
}
Tween TweenValue(const Owner& owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration) {
  return StartGetSet<Vec2>(owner, std::move(get), std::move(set), to, duration);
}
Tween TweenValue(const Owner& owner, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration) {
  return StartGetSet<Vec3>(owner, std::move(get), std::move(set), to, duration);
}
Tween TweenValue(const Owner& owner, std::function<Vec4()> get, std::function<void(Vec4)> set, Vec4 to, float duration) {
  return StartGetSet<Vec4>(owner, std::move(get), std::move(set), to, duration);
}
Tween TweenValue(const Owner& owner, std::function<Color()> get, std::function<void(Color)> set, Color to, float duration) {
  return StartGetSet<Color>(owner, std::move(get), std::move(set), to, duration);
}
Tween TweenValue(const Owner& owner, std::function<Quat()> get, std::function<void(Quat)> set, Quat to, float duration) {
  return StartGetSet<Quat>(owner, std::move(get), std::move(set), to, duration);
}

Tween TweenColorAlpha(const Owner& owner, std::function<Color()> get, std::function<void(Color)> set, float alpha,
                      float duration) {
  if (!get || !set) {
    Log::Error("A colour tween needs both a getter and a setter; none was started");
    return {};
  }
  return TweenManager::Of(owner).Add(owner, duration, std::make_shared<AlphaTween>(std::move(get), std::move(set), alpha));
}

Tween TweenFill(const Owner& owner, std::function<float()> get, std::function<void(float)> set, float to, float duration) {
  // Only the target is limited. A start value outside the range is read as it is and moves in from
  // there.
  return TweenValue(owner, std::move(get), std::move(set), std::clamp(to, 0.0f, 1.0f), duration);
}

// ============================================================================================
// Transforms
// ============================================================================================

Tween TweenPosition(Transform& transform, Vec3 to, float duration) {
  // The raw pointer is good for as long as the tween may run: the tween belongs to the transform's
  // own object, and the manager checks that life before it calls Begin or Apply.
  Transform* t = &transform;
  return StartValue<Vec3>(transform, duration, [t] { return t->Position(); }, [t](Vec3 v) { t->SetPosition(v); }, to, to, true);
}

Tween TweenLocalPosition(Transform& transform, Vec3 to, float duration) {
  Transform* t = &transform;
  return StartValue<Vec3>(
      transform, duration, [t] { return t->LocalPosition(); }, [t](Vec3 v) { t->SetLocalPosition(v); }, to, to, true);
}

Tween TweenScale(Transform& transform, Vec3 to, float duration) {
  Transform* t = &transform;
  return StartValue<Vec3>(transform, duration, [t] { return t->LocalScale(); }, [t](Vec3 v) { t->SetLocalScale(v); }, to, to, true);
}

Tween TweenScale(Transform& transform, Vec3 from, Vec3 to, float duration) {
  Transform* t = &transform;
  // The scale stays as it was until the first Apply, so through any delay the object still shows
  // its old scale, not `from`.
  return StartValue<Vec3>(transform, duration, [t] { return t->LocalScale(); }, [t](Vec3 v) { t->SetLocalScale(v); }, from, to, false);
}

Tween TweenScaleAxis(Transform& transform, int axis, float to, float duration) {
  // The axis indexes the scale vector directly, so a value outside 0..2 must not get through.
  if (axis < 0 || axis > 2) {
    Log::Error("Scale axis {0} of {1} is not 0, 1 or 2; no tween was started", axis, transform.GetGameObject().Name());
    return {};
  }
  Transform* t = &transform;
  const auto i = static_cast<glm::length_t>(axis);
  return StartValue<float>(
      transform, duration, [t, i] { return t->LocalScale()[i]; },
      [t, i](float v) {
        // The whole scale is read again in each update and one axis replaced, so tweens on
        // different axes of one transform can run together.
        Vec3 s = t->LocalScale();
        s[i] = v;
        t->SetLocalScale(s);
      },
      to, to, true);
}

Tween TweenRotation(Transform& transform, Quat to, float duration) {
  Transform* t = &transform;
  // Start and target are world rotations, so a parent that turns meanwhile does not shift the
  // target; each update sets the world rotation anew.
  return StartValue<Quat>(transform, duration, [t] { return t->Rotation(); }, [t](Quat q) { t->SetRotation(q); }, to, to, true);
}

Tween TweenLocalRotation(Transform& transform, Quat to, float duration) {
  Transform* t = &transform;
  return StartValue<Quat>(
      transform, duration, [t] { return t->LocalRotation(); }, [t](Quat q) { t->SetLocalRotation(q); }, to, to, true);
}

// The angles become a quaternion first, so full turns are lost: from 0 to 270 about one axis turns
// 90 the other way, and to 360 does not turn at all.
Tween TweenEuler(Transform& transform, Vec3 degrees, float duration) { return TweenRotation(transform, Euler(degrees), duration); }

Tween TweenLocalEuler(Transform& transform, Vec3 degrees, float duration) {
  return TweenLocalRotation(transform, Euler(degrees), duration);
}

void KillTweens(const Owner& owner) {
  // Looks the manager up without requiring one: if the World has none, there is nothing to kill.
  // Completion callbacks are not run.
  if (auto* m = owner.GetWorld().FindService<TweenManager>()) m->KillAll(owner);
}

}  // namespace tb
