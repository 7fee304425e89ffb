#pragma once
// A subsystem that lives with the World and takes part in the frame (physics, timers,
// tweens, routines, drawing). Services are made on first use by World::Service<T>().

namespace tb {

class World;

class WorldService {
 public:
  virtual ~WorldService() = default;
  /// Services run in increasing order of this value in each phase they take part in.
  virtual int Order() const { return 0; }
  /// First of all in a frame, before its input.
  virtual void OnBeginFrame() {}
  /// After the physics-step callbacks of one fixed step: step and report events.
  virtual void OnFixedStep(float /*fixedDelta*/) {}
  /// After the frame update: routines, owner timers, tweens.
  virtual void OnAfterUpdate(float /*deltaTime*/) {}
  /// After the late frame update.
  virtual void OnDraw() {}
  /// At the end of the frame, after destructions took effect.
  virtual void OnEndOfFrame() {}
};

}  // namespace tb
