#pragma once
// Frame timing of a World, read by the game through the static Time facade.

#include <cstdint>

namespace tb {

struct Clock {
  float DeltaTime = 0.0f;            ///< scaled time of this frame (the fixed delta inside a step)
  float UnscaledDeltaTime = 0.0f;
  float SmoothDeltaTime = 0.0f;      ///< DeltaTime smoothed over recent frames
  float FixedDeltaTime = 0.02f;
  float TimeScale = 1.0f;
  float MaximumDeltaTime = 1.0f / 3.0f;  ///< most scaled time one frame may owe the fixed steps
  double TimeSinceStart = 0.0;       ///< scaled time since the World was made
  double LevelLoadTime = 0.0;        ///< TimeSinceStart at the last single scene load
  int64_t FrameCount = 0;
  bool InFixedStep = false;
  float FrameDeltaTime = 0.0f;       ///< the frame's delta, kept while a step overrides DeltaTime
};

/// The time of the current World (World::Current()).
class Time {
 public:
  /// The frame's scaled delta time; inside a physics step, the fixed delta.
  static float DeltaTime();
  static float UnscaledDeltaTime();
  static float FixedDeltaTime();
  static float SmoothDeltaTime();
  static float TimeScale();
  static void SetTimeScale(float scale);
  /// Scaled seconds since the last single scene load.
  static float TimeSinceLevelLoad();
  /// Scaled seconds since start.
  static float Now();
  static int64_t FrameCount();
};

}  // namespace tb
