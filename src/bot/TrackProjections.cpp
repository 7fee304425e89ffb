#include "bot/TrackProjections.h"

#include "engine/GameObject.h"
#include "engine/SplineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tb {

SplineSample TrackProjections::Project(const SplineComponent& track, Vec3 point, float from, float to) {
  // The window as the spline takes it, so that windows compare as the projection sees them.
  from = std::isfinite(from) ? std::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? std::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return track.Project(point, from, to);

  // Another track, or this one changed or moved: nothing found before holds.
  if (&track != _track || track.ChangeVersion() != _trackVersion || track.GetTransform().ChangeVersion() != _poseVersion) {
    _points.clear();
    _hasRange = false;
    _track = &track;
    _trackVersion = track.ChangeVersion();
    _poseVersion = track.GetTransform().ChangeVersion();
  }
  std::array<uint32_t, 3> key{};
  std::memcpy(key.data(), &point, sizeof key);
  auto [it, fresh] = _points.try_emplace(key);
  Entry& e = it->second;
  e.Used = true;
  if (!fresh) {
    // The answer is the nearest place over the old window; it stays the nearest over the new
    // one while it lies inside it and what the new one adds holds nothing nearer.
    const float p = e.Sample.Percent;
    const bool inside = p > from && p < to;
    const bool holds = inside && !(from < e.From && track.MayComeWithin(point, from, e.From, e.Distance)) &&
                       !(to > e.To && track.MayComeWithin(point, e.To, to, e.Distance));
    if (holds) {
      e.From = from;
      e.To = to;
      ++_reused;
      return e.Sample;
    }
  }
  if (!_hasRange || _range.Local.From != from || _range.Local.To != to) {
    _range = track.MakeRange(from, to);
    _hasRange = true;
  }
  if (!track.ProjectOntoStart(_range, point, e.Sample)) e.Sample = track.Project(point, from, to);
  e.Distance = glm::length(point - e.Sample.Position);
  e.From = from;
  e.To = to;
  ++_projected;
  return e.Sample;
}

void TrackProjections::Sweep() {
  for (auto it = _points.begin(); it != _points.end();) {
    if (!it->second.Used) {
      it = _points.erase(it);
    } else {
      it->second.Used = false;
      ++it;
    }
  }
}

}  // namespace tb
