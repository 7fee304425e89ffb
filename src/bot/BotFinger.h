#pragma once
// The autopilot's finger: presses, drags and lifts the pointer through the engine's input
// the way a finger on the glass would. It closes the loop on what the screen shows: each
// frame it moves in proportion to the gap between where the rider is and where he should
// be, never faster than a quick thumb, and lifts and presses again near the screen's edges
// (or when the rider stops following, as at a limit of the tube) so it never runs off.

#include "engine/Math.h"

namespace tb {

class InputState;
struct ScreenState;

class BotFinger {
 public:
  /// Height of the finger on the screen (viewport, 0 at the bottom).
  float ViewportY = 0.3f;
  /// The fastest drag, in screen widths per frame.
  float MaxStep = 0.05f;
  /// The finger lifts and presses again at the middle when it would pass these edges.
  float Edge = 0.08f;
  /// Screen widths of drag with no visible answer after which the finger presses anew.
  float StuckTravel = 0.12f;

  /// One frame of steering: moves toward `wanted` from `measured`, `gain` screen widths of
  /// drag per unit of the gap; gaps within `deadband` leave the finger still.
  void Steer(InputState& input, const ScreenState& screen, float measured, float wanted, float gain, float deadband);
  /// Lifts the finger if it is down.
  void Lift(InputState& input);
  /// Taps at `pixels`: down now, up with the next call of Lift or Steer.
  void Tap(InputState& input, Vec2 pixels);

  bool Held() const { return _held; }
  float ViewportX() const { return _x; }

 private:
  Vec2 Pixels(const ScreenState& screen, float viewportX) const;

  bool _held = false;
  bool _tapping = false;
  float _x = 0.5f;
  Vec2 _tapPixels{0.0f};  ///< where the finger is on the glass
  float _lastMeasured = 0.0f;
  float _travel = 0.0f;
  float _stepScale = 1.0f;
  float _lastDirection = 0.0f;  ///< sign of the last drag  ///< smaller drags after the rider stopped answering (creeping up to a limit)
};

}  // namespace tb
