#pragma once
// Angles around the track as the bot compares them: any number of turns folded into
// [-180, 180), so the gap between two angles is the short way round.

#include <cmath>

namespace tb {

/// `degrees` folded into [-180, 180). The angles within a turn or two of the fold, nearly all
/// of them, skip the division: fmod leaves those as they are, or one turn less, exactly.
inline float Wrap180(float degrees) {
  const float y = degrees + 180.0f;
  float d;
  if (y >= 0.0f && y < 360.0f) {
    d = y;
  } else if (y >= 360.0f && y < 720.0f) {
    d = y - 360.0f;
  } else if (y < 0.0f && y > -360.0f) {
    d = y;
  } else {
    d = std::fmod(y, 360.0f);
  }
  if (d < 0.0f) d += 360.0f;
  return d - 180.0f;
}

}  // namespace tb
