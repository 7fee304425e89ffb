#include "game/voxel/VoxelGrid.h"

#include "engine/GameObject.h"
#include "engine/MeshData.h"
#include "game/voxel/ComponentTypeCache.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"
#include "physics/Rigidbody.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tb {

namespace {

// The physics world's rounded margin inside a box, and its smallest half size (ShapeCache).
constexpr float kPhysicsMargin = 0.04f;
constexpr float kPhysicsTiny = 1e-4f;
// Rays longer than this are cut to it by the physics queries too.
constexpr float kLongestCast = 100000.0f;
// A grid this big is not a creature any more; physics answers instead of a huge empty array.
constexpr int64_t kMostCells = 1 << 24;
// How closely voxels must agree on size and sit on the lattice (fraction of a cell).
constexpr float kLayoutTolerance = 1e-3f;

// Whether every triangle of `mesh` lies on a face of its bounds and together they cover all
// six faces: the mesh is a box (a voxel cube), whatever its triangulation.
bool IsBoxMesh(const MeshData& mesh) {
  if (mesh.TriangleCount() == 0) return false;
  const Bounds b = mesh.ComputeBounds();
  const Vec3 lo = b.Min(), hi = b.Max(), size = b.Size();
  if (size.x <= 0.0f || size.y <= 0.0f || size.z <= 0.0f) return false;
  const float eps = 1e-4f * std::max({size.x, size.y, size.z});
  float area[6] = {0, 0, 0, 0, 0, 0};  // -x, +x, -y, +y, -z, +z
  for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const uint32_t i0 = mesh.Indices[3 * t], i1 = mesh.Indices[3 * t + 1], i2 = mesh.Indices[3 * t + 2];
    if (i0 >= mesh.Positions.size() || i1 >= mesh.Positions.size() || i2 >= mesh.Positions.size()) return false;
    const Vec3 p[3] = {mesh.Positions[i0], mesh.Positions[i1], mesh.Positions[i2]};
    const float a = 0.5f * glm::length(glm::cross(p[1] - p[0], p[2] - p[0]));
    if (a <= 1e-12f) continue;
    int face = -1;
    for (int axis = 0; axis < 3 && face < 0; ++axis) {
      auto onPlane = [&](float plane) {
        return std::fabs(p[0][axis] - plane) < eps && std::fabs(p[1][axis] - plane) < eps && std::fabs(p[2][axis] - plane) < eps;
      };
      if (onPlane(lo[axis])) face = 2 * axis;
      else if (onPlane(hi[axis])) face = 2 * axis + 1;
    }
    if (face < 0) return false;
    area[face] += a;
  }
  const float faceArea[3] = {size.y * size.z, size.x * size.z, size.x * size.y};
  for (int f = 0; f < 6; ++f) {
    if (std::fabs(area[f] - faceArea[f / 2]) > 1e-3f * faceArea[f / 2]) return false;
  }
  return true;
}

bool RaySphere(Vec3 o, Vec3 d, Vec3 c, float r, float& t) {
  const Vec3 m = o - c;
  const float b = glm::dot(m, d);
  const float cc = glm::dot(m, m) - r * r;
  if (cc > 0.0f && b > 0.0f) return false;
  const float disc = b * b - cc;
  if (disc < 0.0f) return false;
  t = std::max(0.0f, -b - std::sqrt(disc));
  return true;
}

// The side of a cylinder of radius r around the axis-aligned segment along `axis` through
// `p`, from `lo` to `hi` along that axis (its ends are the spheres the caller tests).
bool RayCylinder(Vec3 o, Vec3 d, int axis, Vec3 p, float lo, float hi, float r, float& t) {
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  const float mx = o[i] - p[i], my = o[j] - p[j];
  const float dx = d[i], dy = d[j];
  const float a = dx * dx + dy * dy;
  if (a < 1e-12f) return false;  // along the axis: only the end spheres can be met
  const float b = mx * dx + my * dy;
  const float c = mx * mx + my * my - r * r;
  if (c > 0.0f && b > 0.0f) return false;
  const float disc = b * b - a * c;
  if (disc < 0.0f) return false;
  const float at = std::max(0.0f, (-b - std::sqrt(disc)) / a);
  const float along = o[axis] + d[axis] * at;
  if (along < lo || along > hi) return false;
  t = at;
  return true;
}

// The first touch of the capsule around one box edge: along `axis`, at the corner `corner`'s
// other two coordinates.
void EdgeCapsule(Vec3 o, Vec3 d, Vec3 corner, int axis, float lo, float hi, float r, float& best) {
  float t = 0.0f;
  if (RayCylinder(o, d, axis, corner, lo, hi, r, t)) best = std::min(best, t);
  Vec3 end = corner;
  end[axis] = lo;
  if (RaySphere(o, d, end, r, t)) best = std::min(best, t);
  end[axis] = hi;
  if (RaySphere(o, d, end, r, t)) best = std::min(best, t);
}

}  // namespace

bool VoxelGrid::Fail(std::string reason) {
  _usable = false;
  _reason = std::move(reason);
  _cells.clear();
  _slots.clear();
  _slotOfId.clear();
  _count = 0;
  return false;
}

bool VoxelGrid::Build(const Transform& root, const std::map<int, Handle<GameObject>>& voxels) {
  Fail("");
  if (voxels.empty()) return Fail("no voxels");
  const Mat4 toRoot = root.WorldToLocalMatrix();
  struct Placed {
    int Id;
    GameObject* Object;
    Collider* Shape;
    Vec3 Centre;
  };
  std::vector<Placed> placed;
  placed.reserve(voxels.size());
  // A creature's thousands of voxels share a few meshes: each is measured once.
  struct MeshShape {
    bool Box = false;
    Bounds Extent;
  };
  std::map<const MeshData*, MeshShape> boxMeshes;
  ComponentTypeCache<Collider> colliders;
  ComponentTypeCache<BoxCollider> boxes;
  ComponentTypeCache<MeshCollider> meshColliders;
  ComponentTypeCache<Rigidbody> bodies;
  Vec3 half0(0.0f);
  for (const auto& [id, handle] : voxels) {
    GameObject* voxel = handle.Get();
    if (!voxel) continue;
    Collider* collider = nullptr;
    size_t colliderCount = 0;
    for (const auto& c : voxel->Components()) {  // as GetComponents<Collider>, without a list for each voxel
      if (c->IsDestroying()) continue;
      if (auto* shape = colliders.Cast(c.get()); shape && colliderCount++ == 0) collider = shape;
    }
    if (colliderCount != 1) return Fail(fmt::format("voxel {0} has {1} colliders, not one", voxel->Name(), colliderCount));
    Vec3 localCentre(0.0f), localHalf(0.0f);
    ShapeKind kind = ShapeKind::Box;
    if (const auto* box = boxes.Cast(collider)) {
      localCentre = box->Center();
      localHalf = glm::abs(box->Size()) * 0.5f;
    } else if (const auto* meshCollider = meshColliders.Cast(collider)) {
      const MeshData* mesh = meshCollider->Mesh().Get();
      if (!mesh) return Fail(fmt::format("voxel {0} has a mesh collider without a mesh", voxel->Name()));
      auto known = boxMeshes.find(mesh);
      if (known == boxMeshes.end()) known = boxMeshes.emplace(mesh, MeshShape{IsBoxMesh(*mesh), mesh->ComputeBounds()}).first;
      if (!known->second.Box) return Fail(fmt::format("voxel {0}'s mesh {1} is not a box", voxel->Name(), mesh->Name()));
      const Bounds& b = known->second.Extent;
      localCentre = b.Center;
      localHalf = b.Extents;
      // A simulated body collides with the convex hull; kinematic and static ones with the
      // triangles themselves.
      const Rigidbody* body = bodies.InParent(*voxel);  // the collider's attached body
      kind = meshCollider->Convex() || (body && !body->IsKinematic()) ? ShapeKind::ConvexMesh : ShapeKind::TriangleMesh;
    } else {
      return Fail(fmt::format("voxel {0}'s collider is neither a box nor a mesh", voxel->Name()));
    }
    const Mat4 rel = toRoot * voxel->GetTransform().LocalToWorldMatrix();
    const Vec3 centre = Vec3(rel * Vec4(localCentre, 1.0f));
    // Each of the box's axes must lie along one of the root's.
    Vec3 half(0.0f);
    int used = 0;
    for (int i = 0; i < 3; ++i) {
      const Vec3 axis = Vec3(rel[i]) * localHalf[i];
      const float length = glm::length(axis);
      int k = 0;
      for (int j = 1; j < 3; ++j) {
        if (std::fabs(axis[j]) > std::fabs(axis[k])) k = j;
      }
      if (length > 0.0f && std::fabs(std::fabs(axis[k]) - length) > kLayoutTolerance * length) {
        return Fail(fmt::format("voxel {0} is turned against the creature's axes", voxel->Name()));
      }
      if (used & (1 << k)) return Fail(fmt::format("voxel {0} is sheared", voxel->Name()));
      used |= 1 << k;
      half[k] = length;
    }
    if (placed.empty()) {
      half0 = half;
      _kind = kind;
      if (glm::any(glm::lessThanEqual(half0, Vec3(0.0f)))) return Fail(fmt::format("voxel {0} has no size", voxel->Name()));
    } else {
      if (kind != _kind) return Fail("voxels have different kinds of colliders");
      if (glm::any(glm::greaterThan(glm::abs(half - half0), half0 * kLayoutTolerance))) {
        return Fail(fmt::format("voxel {0} differs in size from the others", voxel->Name()));
      }
    }
    placed.push_back({id, voxel, collider, centre});
  }
  if (placed.empty()) return Fail("no voxels");

  _cell = half0 * 2.0f;
  const Vec3 origin = placed.front().Centre;
  glm::ivec3 lo(std::numeric_limits<int>::max()), hi(std::numeric_limits<int>::min());
  std::vector<glm::ivec3> at;
  at.reserve(placed.size());
  for (const Placed& p : placed) {
    const Vec3 steps = (p.Centre - origin) / _cell;
    const Vec3 rounded = glm::round(steps);
    if (glm::any(glm::greaterThan(glm::abs(steps - rounded), Vec3(kLayoutTolerance))) ||
        glm::any(glm::greaterThan(glm::abs(rounded), Vec3(1e6f)))) {
      return Fail(fmt::format("voxel {0} is off the grid of the others", p.Object->Name()));
    }
    const glm::ivec3 cell(rounded);
    at.push_back(cell);
    lo = glm::min(lo, cell);
    hi = glm::max(hi, cell);
  }
  _dims = hi - lo + 1;
  if (static_cast<int64_t>(_dims.x) * _dims.y * _dims.z > kMostCells) return Fail("the voxels are spread too thinly");
  _first = origin + Vec3(lo) * _cell;
  _cells.assign(static_cast<size_t>(_dims.x) * static_cast<size_t>(_dims.y) * static_cast<size_t>(_dims.z), -1);
  _slots.reserve(placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    const glm::ivec3 c = at[i] - lo;
    const int cell = CellIndex(c.x, c.y, c.z);
    if (_cells[static_cast<size_t>(cell)] >= 0) {
      return Fail(fmt::format("voxels {0} and {1} share one place", _slots[static_cast<size_t>(_cells[static_cast<size_t>(cell)])].Object->Name(),
                              placed[i].Object->Name()));
    }
    Slot slot;
    slot.Id = placed[i].Id;
    slot.Object = Handle<GameObject>(placed[i].Object);
    slot.Shape = Handle<Collider>(placed[i].Shape);
    slot.Cell = cell;
    _cells[static_cast<size_t>(cell)] = static_cast<int32_t>(_slots.size());
    _slotOfId[slot.Id] = static_cast<int>(_slots.size());
    _slots.push_back(std::move(slot));
  }
  _count = static_cast<int>(_slots.size());
  _usable = true;
  _reason.clear();
  return true;
}

void VoxelGrid::Remove(int id) {
  auto it = _slotOfId.find(id);
  if (it == _slotOfId.end()) return;
  Slot& slot = _slots[static_cast<size_t>(it->second)];
  if (slot.Cell >= 0) {
    _cells[static_cast<size_t>(slot.Cell)] = -1;
    slot.Cell = -1;
    --_count;
  }
  _slotOfId.erase(it);
}

void VoxelGrid::Clear() {
  std::fill(_cells.begin(), _cells.end(), -1);
  for (Slot& slot : _slots) slot.Cell = -1;
  _slotOfId.clear();
  _count = 0;
}

float VoxelGrid::MarginFor(Vec3 worldHalf) const {
  const Vec3 h = glm::max(worldHalf, Vec3(kPhysicsTiny));
  switch (_kind) {
    case ShapeKind::Box:
      return std::min(kPhysicsMargin, 0.2f * std::min({h.x, h.y, h.z}));
    case ShapeKind::ConvexMesh:
      return std::min(kPhysicsMargin, 0.1f * std::max(2.0f * std::min({h.x, h.y, h.z}), kPhysicsTiny));
    case ShapeKind::TriangleMesh:
      break;
  }
  return 0.0f;
}

bool VoxelGrid::SweepRoundedBox(Vec3 o, Vec3 d, Vec3 centre, Vec3 coreHalf, float radius, float maxT, float& t) {
  const Vec3 lo = centre - coreHalf, hi = centre + coreHalf;
  // Already touching at the start.
  const Vec3 nearest = glm::clamp(o, lo, hi);
  if (glm::dot(o - nearest, o - nearest) <= radius * radius) {
    t = 0.0f;
    return true;
  }
  // The box grown by the radius on every side holds the rounded one.
  float enter = 0.0f, exit = maxT;
  for (int i = 0; i < 3; ++i) {
    const float a = lo[i] - radius, b = hi[i] + radius;
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < a || o[i] > b) return false;
      continue;
    }
    float t0 = (a - o[i]) / d[i], t1 = (b - o[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  const Vec3 q = o + d * enter;
  int below = 0, above = 0;
  for (int i = 0; i < 3; ++i) {
    if (q[i] < lo[i]) below |= 1 << i;
    if (q[i] > hi[i]) above |= 1 << i;
  }
  const int outside = below | above;
  if (std::popcount(static_cast<unsigned>(outside)) <= 1) {
    t = enter;  // through a flat face
    return true;
  }
  // Through an edge or a corner region: the sphere meets the rounded edges there.
  Vec3 corner;
  for (int i = 0; i < 3; ++i) corner[i] = (above & (1 << i)) ? hi[i] : lo[i];
  float best = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const bool edgeAxis = (outside & (1 << axis)) == 0;
    if (edgeAxis || outside == 7) EdgeCapsule(o, d, corner, axis, lo[axis], hi[axis], radius, best);
  }
  if (!(best <= maxT)) return false;
  t = best;
  return true;
}

namespace {

/// The root's uniform scale, or 0 when it scales unevenly (or shears): a sphere must stay a
/// sphere in the root's space.
float EvenScale(const Mat4& rootToWorld) {
  const Vec3 c0(rootToWorld[0]), c1(rootToWorld[1]), c2(rootToWorld[2]);
  const float s0 = glm::length(c0), s1 = glm::length(c1), s2 = glm::length(c2);
  if (!(s0 > 1e-8f)) return 0.0f;
  const float evenness = 1e-4f * s0;
  if (std::fabs(s1 - s0) > evenness || std::fabs(s2 - s0) > evenness || std::fabs(glm::dot(c0, c1)) > evenness * s0 ||
      std::fabs(glm::dot(c0, c2)) > evenness * s0 || std::fabs(glm::dot(c1, c2)) > evenness * s0) {
    return 0.0f;
  }
  return (s0 + s1 + s2) / 3.0f;
}

}  // namespace

bool VoxelGrid::IdsNear(const Mat4& rootToWorld, Vec3 centre, float radius, std::vector<int>& ids) const {
  if (!_usable) return false;
  const float s = EvenScale(rootToWorld);
  if (!(s > 0.0f)) return false;
  if (_count == 0 || !(radius > 0.0f)) return true;
  const glm::mat3 axes = glm::mat3(Vec3(rootToWorld[0]), Vec3(rootToWorld[1]), Vec3(rootToWorld[2])) / s;
  const Vec3 p = glm::transpose(axes) * (centre - Vec3(rootToWorld[3])) / s;
  const float r = radius / s;
  // One cell more on every side than the sphere's box reaches: a voxel's collider may sit a
  // rounding error off its cell's centre.
  glm::ivec3 first, last;
  for (int i = 0; i < 3; ++i) {
    const float low = (p[i] - r - _first[i]) / _cell[i], high = (p[i] + r - _first[i]) / _cell[i];
    if (!(low <= high) || high < -1.0f || low > static_cast<float>(_dims[i])) return true;
    first[i] = std::max(0, static_cast<int>(std::floor(low)) - 1);
    last[i] = std::min(_dims[i] - 1, static_cast<int>(std::ceil(high)) + 1);
  }
  const float reach = r + glm::length(_cell);  // from the centre to a cell's centre, with room
  for (int z = first.z; z <= last.z; ++z) {
    for (int y = first.y; y <= last.y; ++y) {
      for (int x = first.x; x <= last.x; ++x) {
        const int32_t slot = _cells[static_cast<size_t>(CellIndex(x, y, z))];
        if (slot < 0) continue;
        const Vec3 cellCentre = _first + Vec3(x, y, z) * _cell;
        if (glm::distance(cellCentre, p) > reach) continue;
        ids.push_back(_slots[static_cast<size_t>(slot)].Id);
      }
    }
  }
  return true;
}

bool VoxelGrid::SolidAt(const Mat4& rootToWorld, Vec3 point) const {
  if (!_usable || _count == 0) return false;
  const float s = EvenScale(rootToWorld);
  if (!(s > 0.0f)) return false;
  const glm::mat3 axes = glm::mat3(Vec3(rootToWorld[0]), Vec3(rootToWorld[1]), Vec3(rootToWorld[2])) / s;
  const Vec3 p = glm::transpose(axes) * (point - Vec3(rootToWorld[3])) / s;
  const Vec3 steps = glm::round((p - _first) / _cell);
  if (glm::any(glm::lessThan(steps, Vec3(0.0f))) || glm::any(glm::greaterThanEqual(steps, Vec3(_dims)))) return false;
  const glm::ivec3 c(steps);
  const int32_t slot = _cells[static_cast<size_t>(CellIndex(c.x, c.y, c.z))];
  if (slot < 0) return false;
  const Slot& voxel = _slots[static_cast<size_t>(slot)];
  const Collider* shape = voxel.Shape.Get();
  return voxel.Object && voxel.Object->ActiveInHierarchy() && !voxel.Object->IsDestroying() && shape && shape->Enabled();
}

VoxelGrid::CastResult VoxelGrid::SphereCast(const Mat4& rootToWorld, Vec3 origin, Vec3 direction, float radius,
                                            float maxDistance, Hit& hit) const {
  if (!_usable || !(radius > 0.0f)) return CastResult::Unsupported;
  const float length = glm::length(direction);
  if (!(length > 1e-12f) || !(maxDistance > 0.0f)) return CastResult::Miss;
  if (_count == 0) return CastResult::Miss;

  // The root must scale evenly for the sphere to stay a sphere in its space.
  const Vec3 c0(rootToWorld[0]), c1(rootToWorld[1]), c2(rootToWorld[2]);
  const float s0 = glm::length(c0), s1 = glm::length(c1), s2 = glm::length(c2);
  if (!(s0 > 1e-8f)) return CastResult::Unsupported;
  const float evenness = 1e-4f * s0;
  if (std::fabs(s1 - s0) > evenness || std::fabs(s2 - s0) > evenness || std::fabs(glm::dot(c0, c1)) > evenness * s0 ||
      std::fabs(glm::dot(c0, c2)) > evenness * s0 || std::fabs(glm::dot(c1, c2)) > evenness * s0) {
    return CastResult::Unsupported;
  }
  const float s = (s0 + s1 + s2) / 3.0f;
  const glm::mat3 toRoot = glm::transpose(glm::mat3(c0 / s0, c1 / s1, c2 / s2));
  const Vec3 o = toRoot * (origin - Vec3(rootToWorld[3])) / s;
  const Vec3 d = glm::normalize(toRoot * (direction / length));
  const float reach = std::min(maxDistance, kLongestCast) / s;
  const float margin = MarginFor(_cell * 0.5f * s) / s;
  const float r = radius / s + margin;
  const Vec3 core = _cell * 0.5f - margin;
  const Vec3 grow = core + r;  // how far from a voxel's centre the sphere's centre can touch it

  // The part of the path that can touch any voxel.
  const Vec3 lastCentre = _first + Vec3(_dims - 1) * _cell;
  const Vec3 lo = _first - grow, hi = lastCentre + grow;
  float tA = 0.0f, tB = reach;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return CastResult::Miss;
      continue;
    }
    float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    tA = std::max(tA, t0);
    tB = std::min(tB, t1);
    if (tA > tB) return CastResult::Miss;
  }

  // March the layers of cells across the path's main axis in the order the sphere meets them;
  // in each, only the cells within reach of the part of the path that crosses the layer.
  int a = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::fabs(d[i]) > std::fabs(d[a])) a = i;
  }
  const int b = (a + 1) % 3, c = (a + 2) % 3;
  const float pad = 1e-4f;  // cells a rounding error away still get their exact test
  auto cellRange = [&](int axis, float from, float to, int& first, int& last) {
    const float low = std::min(from, to) - grow[axis], high = std::max(from, to) + grow[axis];
    first = std::max(0, static_cast<int>(std::ceil((low - _first[axis]) / _cell[axis] - pad)));
    last = std::min(_dims[axis] - 1, static_cast<int>(std::floor((high - _first[axis]) / _cell[axis] + pad)));
  };
  int layerFirst = 0, layerLast = 0;
  cellRange(a, o[a] + d[a] * tA, o[a] + d[a] * tB, layerFirst, layerLast);
  if (layerFirst > layerLast) return CastResult::Miss;
  const int step = d[a] >= 0.0f ? 1 : -1;
  const int start = step > 0 ? layerFirst : layerLast, stop = step > 0 ? layerLast + 1 : layerFirst - 1;

  float best = std::numeric_limits<float>::infinity();
  int bestSlot = -1;
  Vec3 bestCentre(0.0f);
  glm::ivec3 cell(0);
  for (int j = start; j != stop; j += step) {
    const float x = _first[a] + static_cast<float>(j) * _cell[a];
    float t0 = (x - grow[a] - o[a]) / d[a], t1 = (x + grow[a] - o[a]) / d[a];
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::max(t0, tA);
    if (t0 > best) break;  // later layers are met later still
    t1 = std::min({t1, tB, best});
    if (t0 > t1) continue;
    int b0 = 0, b1 = 0, c0i = 0, c1i = 0;
    cellRange(b, o[b] + d[b] * t0, o[b] + d[b] * t1, b0, b1);
    cellRange(c, o[c] + d[c] * t0, o[c] + d[c] * t1, c0i, c1i);
    cell[a] = j;
    for (int ib = b0; ib <= b1; ++ib) {
      cell[b] = ib;
      for (int ic = c0i; ic <= c1i; ++ic) {
        cell[c] = ic;
        const int32_t slotIndex = _cells[static_cast<size_t>(CellIndex(cell.x, cell.y, cell.z))];
        if (slotIndex < 0) continue;
        const Slot& slot = _slots[static_cast<size_t>(slotIndex)];
        // Hidden voxels (the back of the model, or hidden since) are not in the physics
        // world either.
        const GameObject* voxel = slot.Object.Get();
        if (!voxel || !voxel->ActiveInHierarchy() || voxel->IsDestroying()) continue;
        const Collider* shape = slot.Shape.Get();
        if (!shape || !shape->Enabled() || shape->IsDestroying()) continue;
        const Vec3 centre = _first + Vec3(cell) * _cell;
        float t = 0.0f;
        if (SweepRoundedBox(o, d, centre, core, r, std::min(best, reach), t) && t < best) {
          best = t;
          bestSlot = slotIndex;
          bestCentre = centre;
        }
      }
    }
  }
  if (bestSlot < 0) return CastResult::Miss;

  // The touching point on the voxel's surface (its rounded margin included).
  const Vec3 centreAt = o + d * best;
  const Vec3 onCore = glm::clamp(centreAt, bestCentre - core, bestCentre + core);
  const Vec3 out = centreAt - onCore;
  const float outLength = glm::length(out);
  const Vec3 surface = outLength > 1e-9f ? onCore + out * (margin / outLength) : centreAt;
  const Slot& slot = _slots[static_cast<size_t>(bestSlot)];
  hit.Point = Vec3(rootToWorld * Vec4(surface, 1.0f));
  hit.Distance = best * s;
  hit.Voxel = slot.Object.Get();
  hit.Id = slot.Id;
  return CastResult::HitVoxel;
}

}  // namespace tb
