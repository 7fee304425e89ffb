#pragma once
// What the track can be shown, cheaply, about the boxes a piece's colliders fill, before
// any point of the piece is projected onto it: that the whole window keeps away from them,
// or that every point of them has its nearest place outside a stretch of the window. The
// autopilots read pieces by projecting their outline points; a piece shown to be left out
// (too far from the rider's body, behind him, beyond what he looks at) is never projected.

#include "engine/Math.h"

#include <array>
#include <vector>

namespace tb {

class Collider;
class SplineComponent;

class PieceBoxes {
 public:
  /// A box: its centre and three half sides.
  struct Box {
    Vec3 Centre{0.0f};
    std::array<Vec3, 3> Half{};
  };

  /// The box a collider's outline points lie in: its own box (in its own axes), else its bounds.
  static Box Of(const Collider& collider);
  /// How far `point` lies from `box` (square axes, as a collider's are). It only spares
  /// asking the track about boxes that plainly come near: a wrong answer costs time, not a
  /// result.
  static float Distance(Vec3 point, const Box& box);

  /// Whether every box of `colliders` stays farther than `reach` from `track` over [from, to]:
  /// then so does every outline point, and with it the point's place on the track. `on` are
  /// places of the track in that stretch: a box within reach of one is not asked about.
  static bool FarFromTrack(const std::vector<const Collider*>& colliders, const SplineComponent& track, float from, float to,
                           float reach, const std::vector<Vec3>& on);
  /// Whether every outline point of `colliders` has its nearest place on `track` outside the
  /// stretch [from, to]: the stretch keeps farther from each box than `witness` (a place of
  /// the window outside the stretch) lies from the box's farthest corner, by `sure` (which
  /// covers the projection's rounding). `on` is a place of the stretch, as in FarFromTrack.
  static bool NearestOutside(const std::vector<const Collider*>& colliders, const SplineComponent& track, float from, float to,
                             Vec3 witness, float sure, Vec3 on);
};

}  // namespace tb
