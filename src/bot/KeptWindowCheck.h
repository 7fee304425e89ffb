#pragma once
// Which kept nearest places on a track still hold once the window they were found over has
// moved on: a place inside the new window stays the nearest while the stretches the window
// gained come nowhere nearer than it. The gained stretches are tested once for a ball round
// all the points kept over the same window as the first one checked (what cannot come within
// the ball's reach comes near none of them, see Spline::MayComeWithin); a point the ball test
// does not clear is tested on its own. The autopilots keep places for their pieces' outlines
// in their own records, so the check reads them through `checked`.

#include "engine/SplineComponent.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

namespace tb {

/// For each point i of `points` whose kept place `checked(i)` gives (a record with From, To
/// and Distance; null for a point not to be checked), whether that place still holds over
/// [from, to]; a place that holds takes the new window. `settle(i, holds)` hears each verdict.
template <class Checked, class Settle>
void CheckKeptWindows(const SplineComponent& track, const std::vector<Vec3>& points, float from, float to, Checked checked, Settle settle) {
  using Kept = std::remove_pointer_t<decltype(checked(size_t{}))>;
  const size_t n = points.size();
  const Kept* group = nullptr;
  Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  float farthest = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const Kept* e = checked(i);
    if (!e) continue;
    if (!group) group = e;
    if (e->From != group->From || e->To != group->To) continue;
    lo = glm::min(lo, points[i]);
    hi = glm::max(hi, points[i]);
    farthest = std::max(farthest, e->Distance);
  }
  bool startClear = false, endClear = false;
  float groupFrom = 0.0f, groupTo = 0.0f;
  if (group) {
    groupFrom = group->From;
    groupTo = group->To;
    const Vec3 centre = 0.5f * (lo + hi);
    float radius = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      const Kept* e = checked(i);
      if (e && e->From == groupFrom && e->To == groupTo) radius = std::max(radius, glm::length(points[i] - centre));
    }
    const float reach = (farthest + radius) * (1.0f + 1e-3f) + 1e-3f;
    startClear = !(from < groupFrom) || !track.MayComeWithin(centre, from, groupFrom, reach);
    endClear = !(to > groupTo) || !track.MayComeWithin(centre, groupTo, to, reach);
  }
  for (size_t i = 0; i < n; ++i) {
    Kept* e = checked(i);
    if (!e) continue;
    const bool inGroup = e->From == groupFrom && e->To == groupTo;
    const bool holds = !(from < e->From && !(inGroup && startClear) && track.MayComeWithin(points[i], from, e->From, e->Distance)) &&
                       !(to > e->To && !(inGroup && endClear) && track.MayComeWithin(points[i], e->To, to, e->Distance));
    if (holds) {
      e->From = from;
      e->To = to;
    }
    settle(i, holds);
  }
}

}  // namespace tb
