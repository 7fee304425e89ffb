#pragma once
// Times the simulation of each frame: everything from the frame's start to its drawing
// (input, fixed steps and physics, updates, routines, tweens, late updates), so that one
// build's figure compares with another's whatever their drawing costs.

#include "engine/WorldService.h"

#include <chrono>

namespace tb {

class World;

class FrameTimer final : public WorldService {
 public:
  explicit FrameTimer(World&) {}

  /// Just before the renderer draws (which runs at 1000).
  int Order() const override { return 900; }
  void OnBeginFrame() override;
  void OnDraw() override;

  long Frames() const { return _frames; }
  /// Mean microseconds of simulation a frame since the timer was made (0 before a frame).
  double MeanMicros() const { return _frames > 0 ? _totalMicros / static_cast<double>(_frames) : 0.0; }
  double TotalMicros() const { return _totalMicros; }

 private:
  std::chrono::steady_clock::time_point _frameStart{};
  bool _inFrame = false;
  long _frames = 0;
  double _totalMicros = 0.0;
};

}  // namespace tb
