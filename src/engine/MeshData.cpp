/*
 * Computes boxes around points and smooth vertex normals for meshes.
 */
#include "engine/MeshData.h"

#include <algorithm>

namespace tb {

void Bounds::Encapsulate(Vec3 p) {
  // A default Bounds is the point at the origin, not an empty box: adding (2,0,0) to it gives
  // centre (1,0,0) and extents (1,0,0).
  const Vec3 mn = glm::min(Min(), p), mx = glm::max(Max(), p);
  *this = FromMinMax(mn, mx);
}

bool Bounds::Contains(Vec3 p) const {
  const Vec3 d = glm::abs(p - Center);
  return d.x <= Extents.x && d.y <= Extents.y && d.z <= Extents.z;
}

Bounds MeshData::ComputeBounds() const {
  if (Positions.empty()) return {};
  Vec3 mn = Positions.front(), mx = Positions.front();
  for (const Vec3& p : Positions) {
    mn = glm::min(mn, p);
    mx = glm::max(mx, p);
  }
  return Bounds::FromMinMax(mn, mx);
}

void MeshData::RecomputeNormals() {
  Normals.assign(Positions.size(), Vec3(0.0f));
  for (size_t i = 0; i + 2 < Indices.size(); i += 3) {
    const uint32_t a = Indices[i], b = Indices[i + 1], c = Indices[i + 2];
    if (a >= Positions.size() || b >= Positions.size() || c >= Positions.size()) continue;
    // Left-handed world with counter-clockwise fronts seen from outside: (c-a) x (b-a) points out.
    const Vec3 n = glm::cross(Positions[c] - Positions[a], Positions[b] - Positions[a]);
    // n is as long as twice the triangle's area, so larger triangles pull a shared normal harder.
    Normals[a] += n;
    Normals[b] += n;
    Normals[c] += n;
  }
  // A vertex in no triangle keeps a zero normal.
  for (Vec3& n : Normals) n = SafeNormalize(n);
  Touch();
}

}  // namespace tb
