/*
 * Turns a few control points into evenly spaced frames and looks them up by distance. The
 * constructor samples the curve densely, measures that polyline, then walks it once to place the
 * frames, storing each one's distance at the same index. At searches those distances and blends
 * the two neighbours. Fewer than two points leave the track empty, and At then gives a default
 * frame.
 */
#include "app/DemoTrack.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  // Gives p1 at t = 0 and p2 at t = 1, so the curve passes through the control points; p0 and p3
  // only shape its slope.
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}
}  // namespace

DemoTrack::DemoTrack(const std::vector<Vec3>& points, float spacing) {
  if (points.size() < 2) return;
  // A dense polyline first, then frames at even spacing along it.
  std::vector<Vec3> dense;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    // At the ends the missing neighbour is replaced by the end point itself.
    const Vec3 p0 = points[i > 0 ? i - 1 : i], p1 = points[i], p2 = points[i + 1], p3 = points[std::min(i + 2, points.size() - 1)];
    for (int s = 0; s < 32; ++s) dense.push_back(CatmullRom(p0, p1, p2, p3, static_cast<float>(s) / 32.0f));
  }
  // Each segment stops at 31/32, so the last point has to be added.
  dense.push_back(points.back());
  std::vector<float> along(dense.size(), 0.0f);
  for (size_t i = 1; i < dense.size(); ++i) along[i] = along[i - 1] + glm::length(dense[i] - dense[i - 1]);
  _length = along.back();
  // Rounds up and adds one for the far end: length 10 at spacing 3 gives 5 frames, 2.5 apart.
  const int count = std::max(2, static_cast<int>(std::ceil(_length / std::max(spacing, 0.05f))) + 1);
  size_t seg = 0;
  Vec3 lastForward(0.0f);
  Quat rotation = IdentityQuat();
  for (int k = 0; k < count; ++k) {
    const float d = _length * static_cast<float>(k) / static_cast<float>(count - 1);
    while (seg + 2 < dense.size() && along[seg + 1] < d) ++seg;
    const float span = std::max(along[seg + 1] - along[seg], 1e-6f);
    const Vec3 p = glm::mix(dense[seg], dense[seg + 1], std::clamp((d - along[seg]) / span, 0.0f, 1.0f));
    const Vec3 forward = SafeNormalize(dense[seg + 1] - dense[seg]);
    rotation = k == 0 ? LookRotation(forward, Axis::Up) : FromToRotation(lastForward, forward) * rotation;
    lastForward = forward;
    _frames.push_back({p, rotation});
    _distance.push_back(d);
  }
}

PathFrame DemoTrack::At(float distance) const {
  if (_frames.empty()) return {};
  if (distance <= 0.0f) return _frames.front();
  if (distance >= _length) return _frames.back();
  const auto it = std::upper_bound(_distance.begin(), _distance.end(), distance);
  // The early returns leave a distance above zero, and the first stored one is zero, so i is at
  // least 1.
  const size_t i = static_cast<size_t>(it - _distance.begin());
  const size_t a = i - 1, b = std::min(i, _frames.size() - 1);
  const float span = std::max(_distance[b] - _distance[a], 1e-6f);
  const float t = std::clamp((distance - _distance[a]) / span, 0.0f, 1.0f);
  return {glm::mix(_frames[a].Position, _frames[b].Position, t), glm::slerp(_frames[a].Rotation, _frames[b].Rotation, t)};
}

}  // namespace tb
