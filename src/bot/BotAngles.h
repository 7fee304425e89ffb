#pragma once
// Angles around the track as the bot compares them: any number of turns folded into
// [-180, 180), so the gap between two angles is the short way round.

#include <cmath>

namespace tb {

/// `degrees` folded into [-180, 180).
inline float Wrap180(float degrees) {
  float d = std::fmod(degrees + 180.0f, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d - 180.0f;
}

}  // namespace tb
