/*
 * Advances a world in whole frames of equal length and turns scripted finger gestures into pointer
 * events. A quit request ends a run early. The finger passes events straight to the input and runs
 * no frames itself.
 */
#include "engine/HeadlessRunner.h"

#include <cmath>

namespace tb {

void HeadlessRunner::Frames(int count) {
  for (int i = 0; i < count && !_world.QuitRequested(); ++i) _world.Frame(_frameTime);
}

// The small tolerance absorbs float error: a quotient of 50.00001 gives 50 frames, not 51.
void HeadlessRunner::Seconds(float seconds) {
  // Count frames rather than summing floats, so N seconds is always the same frame count.
  const int frames = static_cast<int>(std::ceil(seconds / _frameTime - 1e-4f));
  Frames(frames);
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& done, float maxSeconds) {
  const int frames = static_cast<int>(std::ceil(maxSeconds / _frameTime));
  for (int i = 0; i < frames && !_world.QuitRequested(); ++i) {
    if (done()) return true;
    _world.Frame(_frameTime);
  }
  // The loop tests before each frame, so only this test sees what the last frame did.
  return done();
}

Vec2 ScriptedFinger::ToPixels(float viewportX) const {
  const ScreenState& s = _world.GetScreen();
  return {viewportX * static_cast<float>(s.Width), _viewportY * static_cast<float>(s.Height)};
}

void ScriptedFinger::PressAt(float viewportX) {
  _x = viewportX;
  PressAtPixels(ToPixels(viewportX));
}

void ScriptedFinger::MoveTo(float viewportX) {
  _x = viewportX;
  MoveToPixels(ToPixels(viewportX));
}

void ScriptedFinger::Release() {
  if (!_held) return;
  _held = false;
  _world.GetInput().PointerUp(_pixels);
}

void ScriptedFinger::PressAtPixels(Vec2 pixels) {
  _pixels = pixels;
  _held = true;
  _world.GetInput().PointerDown(pixels);
}

// Sent even while the finger is up; Release then reports the latest position.
void ScriptedFinger::MoveToPixels(Vec2 pixels) {
  _pixels = pixels;
  _world.GetInput().PointerMove(pixels);
}

}  // namespace tb
