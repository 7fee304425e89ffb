#pragma once
// The shapes of a tween's progress over its duration.

namespace tb {

/// Easing curves. OutQuad is what a tween uses unless told otherwise.
enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBounce };

/// The eased progress for linear progress `t` (clamped to [0, 1]); 0 at 0 and 1 at 1.
float EaseProgress(Ease ease, float t);

}  // namespace tb
