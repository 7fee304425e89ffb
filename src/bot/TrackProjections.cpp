#include "bot/TrackProjections.h"

#include "bot/KeptWindowCheck.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace tb {

void TrackProjections::Follow(const SplineComponent& track) {
  // Another track, or this one changed or moved: nothing found before holds.
  if (&track != _track || track.ChangeVersion() != _trackVersion || track.GetTransform().ChangeVersion() != _poseVersion) {
    _points.clear();
    _hasRange = false;
    _track = &track;
    _trackVersion = track.ChangeVersion();
    _poseVersion = track.GetTransform().ChangeVersion();
  }
}

bool TrackProjections::OntoAnEnd(const SplineComponent& track, Vec3 point, SplineSample& out) const {
  // Only a point behind the window's start can have it for its nearest place, and only one
  // beyond its end the end: the others are not tried.
  if (glm::dot(point - _range.Start.Position, _range.Start.Forward) < 0.0f) return track.ProjectOntoStart(_range, point, out);
  if (glm::dot(point - _range.End.Position, _range.End.Forward) > 0.0f) return track.ProjectOntoEnd(_range, point, out);
  return false;
}

SplineSample TrackProjections::Project(const SplineComponent& track, Vec3 point, float from, float to) {
  // The window as the spline takes it, so that windows compare as the projection sees them.
  from = std::isfinite(from) ? std::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? std::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return track.Project(point, from, to);

  Follow(track);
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
  if (!OntoAnEnd(track, point, e.Sample)) e.Sample = track.Project(point, from, to);
  e.Distance = glm::length(point - e.Sample.Position);
  e.From = from;
  e.To = to;
  ++_projected;
  return e.Sample;
}

void TrackProjections::ProjectMany(const SplineComponent& track, const std::vector<Vec3>& points, float from, float to,
                                   std::vector<SplineSample>& out) {
  const size_t n = points.size();
  out.resize(n);
  from = std::isfinite(from) ? std::clamp(from, 0.0f, 1.0f) : 0.0f;
  to = std::isfinite(to) ? std::clamp(to, 0.0f, 1.0f) : 1.0f;
  if (from > to) std::swap(from, to);
  const bool finite = std::all_of(points.begin(), points.end(), [](const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); });
  if (!finite) {
    for (size_t i = 0; i < n; ++i) out[i] = Project(track, points[i], from, to);
    return;
  }
  Follow(track);
  ++_batch;

  // What each point needs, as Project would decide it one point at a time.
  std::vector<Entry*>& entries = _entries;
  std::vector<Need>& needs = _needs;
  entries.resize(n);
  needs.resize(n);
  for (size_t i = 0; i < n; ++i) {
    std::array<uint32_t, 3> key{};
    std::memcpy(key.data(), &points[i], sizeof key);
    auto [it, fresh] = _points.try_emplace(key);
    Entry& e = it->second;
    e.Used = true;
    entries[i] = &e;
    if (e.Batch == _batch) {
      needs[i] = Need::Repeat;  // the same point twice: the first one's answer
      continue;
    }
    e.Batch = _batch;
    if (fresh || !(e.Sample.Percent > from && e.Sample.Percent < to)) {
      needs[i] = Need::Fresh;
    } else {
      needs[i] = from < e.From || to > e.To ? Need::Check : Need::Kept;
    }
  }

  // The kept answers over an older window, checked against the stretches the window gained.
  CheckKeptWindows(
      track, points, from, to, [&](size_t i) { return needs[i] == Need::Check ? entries[i] : nullptr; },
      [&](size_t i, bool holds) { needs[i] = holds ? Need::Kept : Need::Fresh; });

  // The rest afresh, as Project answers them.
  for (size_t i = 0; i < n; ++i) {
    if (needs[i] != Need::Fresh) continue;
    if (!_hasRange || _range.Local.From != from || _range.Local.To != to) {
      _range = track.MakeRange(from, to);
      _hasRange = true;
    }
    Entry& e = *entries[i];
    if (!OntoAnEnd(track, points[i], e.Sample)) e.Sample = track.Project(points[i], from, to);
    e.Distance = glm::length(points[i] - e.Sample.Position);
    e.From = from;
    e.To = to;
    ++_projected;
  }
  for (size_t i = 0; i < n; ++i) {
    if (needs[i] == Need::Kept || needs[i] == Need::Repeat) ++_reused;
    out[i] = entries[i]->Sample;
  }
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
