#include "engine/FrameTimer.h"

namespace tb {

void FrameTimer::OnBeginFrame() {
  _frameStart = std::chrono::steady_clock::now();
  _inFrame = true;
}

void FrameTimer::OnDraw() {
  // A timer made in the middle of a frame starts counting at the next one.
  if (!_inFrame) return;
  _inFrame = false;
  _totalMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - _frameStart).count();
  ++_frames;
}

}  // namespace tb
