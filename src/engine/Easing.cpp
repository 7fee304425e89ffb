#include "engine/Easing.h"

namespace tb {

namespace {
// A ball dropped onto the target bouncing three times, each bounce lower: four parabolas
// meeting at 1/2.75, 2/2.75 and 2.5/2.75, the first rising from 0, each later one from the
// floor of 1 to a smaller peak short of it.
float OutBounce(float t) {
  constexpr float k = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return k * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return k * t * t + 0.984375f;
}
}  // namespace

float EaseProgress(Ease ease, float t) {
  // The end points are exact for every curve, so a tween lands on its target.
  if (!(t > 0.0f)) return 0.0f;  // also NaN
  if (t >= 1.0f) return 1.0f;
  const float u = 1.0f - t;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - u * u;
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1.0f - u * u * u;
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
    case Ease::OutBounce:
      return OutBounce(t);
  }
  return t;
}

}  // namespace tb
