#pragma once
// Drives a World without a window: frames of a fixed time, as fast as the machine allows.
// Tests, the bot and the benchmarks all run the game this way.

#include "engine/World.h"

#include <functional>

namespace tb {

class HeadlessRunner {
 public:
  /// Frames of `frameTime` seconds (1/60 by default).
  explicit HeadlessRunner(World& world, float frameTime = 1.0f / 60.0f) : _world(world), _frameTime(frameTime) {}

  /// Runs `count` frames.
  void Frames(int count);
  /// Runs frames until at least `seconds` of unscaled time have passed.
  void Seconds(float seconds);
  /// Runs frames until `done` returns true or `maxSeconds` pass; true when `done` was met.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds);

  float FrameTime() const { return _frameTime; }
  World& GetWorld() { return _world; }

 private:
  World& _world;
  float _frameTime;
};

/// A scripted finger for tests: press, move and release at viewport x (0 left, 1 right) or at
/// pixels. Events reach the game at the start of the next frame, as a real touch would.
class ScriptedFinger {
 public:
  explicit ScriptedFinger(World& world, float viewportY = 0.3f) : _world(world), _viewportY(viewportY) {}

  void PressAt(float viewportX);
  void MoveTo(float viewportX);
  void Release();
  void PressAtPixels(Vec2 pixels);
  void MoveToPixels(Vec2 pixels);
  bool Held() const { return _held; }
  float ViewportX() const { return _x; }

 private:
  Vec2 ToPixels(float viewportX) const;
  World& _world;
  float _viewportY;
  float _x = 0.5f;
  Vec2 _pixels{0.0f};
  bool _held = false;
};

}  // namespace tb
