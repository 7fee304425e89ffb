#pragma once
// Projections of still points onto a track over a window that slides along with the rider.
// The autopilot reads every piece near the rider as a few dozen points projected onto the
// track each frame; the pieces hardly ever move and the window moves a fraction of a unit a
// frame, so a point's nearest place on the track found before still holds as long as it
// stays inside the window and the stretch the window gained comes nowhere nearer (a test of
// a segment's bounds or two). Only points that moved, left that answer behind or met a nearer
// stretch are projected again; of those, the points behind the window (pieces the rider has
// passed), whose answer is the window's start, are mostly shown to be so by a few bounds.

#include "engine/Spline.h"
#include "engine/SplineComponent.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tb {

class TrackProjections {
 public:
  /// The nearest point of `track` to `point` among percents [from, to], as
  /// `track.Project(point, from, to)` finds it.
  SplineSample Project(const SplineComponent& track, Vec3 point, float from, float to);
  /// Project for every point of `points` (a piece's outline) into `out`, answered as one call
  /// a point would answer, for less: the tests of a window's new stretch and of the points
  /// behind its start are made once for all the points where they clear them all.
  void ProjectMany(const SplineComponent& track, const std::vector<Vec3>& points, float from, float to, std::vector<SplineSample>& out);
  /// Forgets the points not asked for since the last call (call it once a frame).
  void Sweep();
  /// Forgets everything.
  void Clear() {
    _points.clear();
    _hasRange = false;
    _track = nullptr;
  }
  /// Points projected afresh and answered from before, since the last Clear (for tests).
  uint64_t Projected() const { return _projected; }
  uint64_t Reused() const { return _reused; }

 private:
  struct Entry {
    SplineSample Sample;
    float Distance = 0.0f;      ///< from the point to Sample.Position
    float From = 0.0f, To = 0.0f;  ///< the window the sample is the nearest place of
    bool Used = true;
    uint64_t Batch = 0;  ///< the ProjectMany call that last met it
  };
  /// The window's start or end as the answer for `point`, where a point behind the start or
  /// beyond the end is shown to have it (see SplineComponent::ProjectOntoStart); else false.
  bool OntoAnEnd(const SplineComponent& track, Vec3 point, SplineSample& out) const;
  /// Forgets everything when `track` is another one or it changed or moved since.
  void Follow(const SplineComponent& track);
  struct KeyHash {
    size_t operator()(const std::array<uint32_t, 3>& k) const {
      return (static_cast<size_t>(k[0]) * 0x9e3779b1u) ^ (static_cast<size_t>(k[1]) * 0x85ebca77u) ^ (static_cast<size_t>(k[2]) * 0xc2b2ae3du);
    }
  };
  // The window of the last fresh projections, made ready for the points behind its start.
  SplineComponent::Range _range;
  bool _hasRange = false;
  // The track the points were projected onto, as it was then.
  const SplineComponent* _track = nullptr;
  uint64_t _trackVersion = 0, _poseVersion = 0;
  std::unordered_map<std::array<uint32_t, 3>, Entry, KeyHash> _points;  // by the point's bits
  uint64_t _projected = 0, _reused = 0;
  uint64_t _batch = 0;
  // What each point of a ProjectMany call needs, as Project would decide it one at a time.
  enum class Need : uint8_t { Kept, Check, Fresh, Repeat };
  std::vector<Entry*> _entries;  // kept for their room
  std::vector<Need> _needs;
};

}  // namespace tb
