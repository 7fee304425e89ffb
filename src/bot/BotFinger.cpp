#include "bot/BotFinger.h"

#include "engine/Input.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// A change of the rider smaller than this is not an answer to the drag.
constexpr float kResponse = 0.3f;
}  // namespace

Vec2 BotFinger::Pixels(const ScreenState& screen, float viewportX) const {
  return {viewportX * static_cast<float>(screen.Width), ViewportY * static_cast<float>(screen.Height)};
}

void BotFinger::Lift(InputState& input) {
  if (!_held) return;
  input.PointerUp(_tapPixels);
  _held = _tapping = false;
}

void BotFinger::Tap(InputState& input, Vec2 pixels) {
  Lift(input);
  input.PointerDown(pixels);
  _tapPixels = pixels;
  _held = _tapping = true;
}

void BotFinger::Steer(InputState& input, const ScreenState& screen, float measured, float wanted, float gain, float deadband) {
  if (_tapping) Lift(input);
  if (!_held) {
    // A fresh press: the game takes the rider's angle as it is, so nothing jumps.
    _x = 0.5f;
    _tapPixels = Pixels(screen, _x);
    input.PointerDown(_tapPixels);
    _held = true;
    _lastMeasured = measured;
    _travel = 0.0f;
    return;
  }
  if (std::abs(measured - _lastMeasured) > kResponse) {
    _lastMeasured = measured;
    _travel = 0.0f;
    _stepScale = 1.0f;
  }
  const float gap = wanted - measured;
  if (std::abs(gap) <= deadband) return;
  const float direction = gap > 0.0f ? 1.0f : -1.0f;
  // Turning back after drags the rider did not follow: the drag would first have to undo
  // them, so the finger presses anew where it is.
  const bool reversed = direction != _lastDirection && _travel > 0.0f;
  if (reversed) _stepScale = 1.0f;
  _lastDirection = direction;
  const float step = std::clamp(gap * gain, -MaxStep, MaxStep) * _stepScale;
  const float x = _x + step;
  const bool stuck = _travel > StuckTravel;
  // A drag that would pass a limit is refused whole, so after one the finger creeps.
  if (stuck) _stepScale = std::max(0.05f, _stepScale * 0.5f);
  if (x < Edge || x > 1.0f - Edge || stuck || reversed) {
    // Lift and press again: at the middle near an edge, where it is when the rider stopped
    // answering (a press re-reads the rider, so the drag counts from here again).
    input.PointerUp(_tapPixels);
    _x = (x < Edge || x > 1.0f - Edge) ? 0.5f : _x;
    _tapPixels = Pixels(screen, _x);
    input.PointerDown(_tapPixels);
    _lastMeasured = measured;
    _travel = 0.0f;
    return;
  }
  _x = x;
  _travel += std::abs(step);
  _tapPixels = Pixels(screen, _x);
  input.PointerMove(_tapPixels);
}

}  // namespace tb
