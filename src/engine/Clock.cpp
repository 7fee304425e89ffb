/*
 * Forwards each Time call to the Clock of whichever World is current at that moment, so nothing is
 * cached here.
 */
#include "engine/Clock.h"

#include "engine/World.h"

namespace tb {

namespace {
Clock& Current() { return World::Current().GetClock(); }
}  // namespace

float Time::DeltaTime() { return Current().DeltaTime; }
float Time::UnscaledDeltaTime() { return Current().UnscaledDeltaTime; }
float Time::FixedDeltaTime() { return Current().FixedDeltaTime; }
float Time::SmoothDeltaTime() { return Current().SmoothDeltaTime; }
float Time::TimeScale() { return Current().TimeScale; }
void Time::SetTimeScale(float scale) { Current().TimeScale = scale < 0.0f ? 0.0f : scale; }
float Time::TimeSinceLevelLoad() {
  const Clock& c = Current();
  // Subtracts as doubles before narrowing, so a long run does not cost the time since loading its
  // precision.
  return static_cast<float>(c.TimeSinceStart - c.LevelLoadTime);
}
float Time::Now() { return static_cast<float>(Current().TimeSinceStart); }
int64_t Time::FrameCount() { return Current().FrameCount; }

}  // namespace tb
