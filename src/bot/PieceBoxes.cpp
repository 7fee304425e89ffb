/*
 * Shows from boxes alone that a piece's colliders can be left out. Both tests turn each collider
 * into a box, try its quick distance to known track places, and only then ask the spline. The
 * first box that fails ends the test with false; an empty list gives true.
 */
#include "bot/PieceBoxes.h"

#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "physics/Collider.h"

#include <algorithm>
#include <cmath>

namespace tb {

PieceBoxes::Box PieceBoxes::Of(const Collider& collider) {
  Box box;
  const ColliderGeometry g = collider.Geometry();
  if (g.Type == ColliderGeometry::Kind::Box) {
    const Transform& t = collider.GetGameObject().GetTransform();
    box.Centre = t.TransformPoint(g.Center);
    for (int i = 0; i < 3; ++i) {
      Vec3 side(0.0f);
      // A size of 4 along x starts as (2, 0, 0), which the transform then turns with the object.
      side[i] = 0.5f * g.Size[i];
      box.Half[static_cast<size_t>(i)] = t.TransformVector(side);
    }
    return box;
  }
  const Bounds b = collider.GetBounds();
  box.Centre = b.Center;
  box.Half = {Vec3(b.Extents.x, 0.0f, 0.0f), Vec3(0.0f, b.Extents.y, 0.0f), Vec3(0.0f, 0.0f, b.Extents.z)};
  return box;
}

float PieceBoxes::Distance(Vec3 point, const Box& box) {
  const Vec3 d = point - box.Centre;
  float sum = 0.0f;
  for (const Vec3& h : box.Half) {
    const float length = glm::length(h);
    // A side of no length would divide by zero; skipping it can only make the distance smaller.
    if (length < 1e-6f) continue;
    // How far the point sticks out past this side: 5 along a half side of 2 gives 3, within it 0.
    const float out = std::max(std::abs(glm::dot(d, h)) / length - length, 0.0f);
    sum += out * out;
  }
  return std::sqrt(sum);
}

bool PieceBoxes::FarFromTrack(const std::vector<const Collider*>& colliders, const SplineComponent& track, float from, float to,
                              float reach, const std::vector<Vec3>& on) {
  for (const Collider* c : colliders) {
    const Box box = Of(*c);
    for (const Vec3& p : on) {
      if (Distance(p, box) <= reach) return false;
    }
    if (!track.StaysFartherThan(box.Centre, box.Half, from, to, reach)) return false;
  }
  return true;
}

bool PieceBoxes::NearestOutside(const std::vector<const Collider*>& colliders, const SplineComponent& track, float from, float to,
                                Vec3 witness, float sure, Vec3 on) {
  for (const Collider* c : colliders) {
    const Box box = Of(*c);
    // The farthest a point of the box lies from the witness: one of its corners.
    float farthest = 0.0f;
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the signs: i = 5 takes +, -, +.
      const Vec3 corner = box.Centre + box.Half[0] * ((i & 1) ? 1.0f : -1.0f) + box.Half[1] * ((i & 2) ? 1.0f : -1.0f) +
                          box.Half[2] * ((i & 4) ? 1.0f : -1.0f);
      farthest = std::max(farthest, glm::length(corner - witness));
    }
    // With farthest 3 and sure 0.05, a stretch place within 3.05 of the box settles it.
    if (Distance(on, box) <= farthest + sure) return false;
    if (!track.StaysFartherThan(box.Centre, box.Half, from, to, farthest + sure)) return false;
  }
  return true;
}

}  // namespace tb
