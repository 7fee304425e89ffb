#pragma once
// The demo's curved track: a smooth curve through a few points, sampled into frames that
// turn without twisting (each frame is the last one turned onto the new direction).

#include "render/MeshBuilder.h"

#include <vector>

namespace tb {

class DemoTrack {
 public:
  /// Frames about `spacing` world units apart along the curve through `points`.
  DemoTrack(const std::vector<Vec3>& points, float spacing);
  const std::vector<PathFrame>& Frames() const { return _frames; }
  float Length() const { return _length; }
  /// The frame `distance` units along the track (clamped to its ends), blended between samples.
  PathFrame At(float distance) const;

 private:
  std::vector<PathFrame> _frames;
  std::vector<float> _distance;
  float _length = 0.0f;
};

}  // namespace tb
