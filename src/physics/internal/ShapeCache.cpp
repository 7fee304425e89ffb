#include "physics/internal/ShapeCache.h"

#include "engine/Log.h"
#include "physics/internal/BulletMath.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tb::detail {

namespace {
// Smallest extent a shape keeps, so that a collider of size zero stays a valid shape.
constexpr float kTiny = 1e-4f;
// Bullet's default collision margin; small shapes get a smaller one.
constexpr float kMargin = 0.04f;

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// A triangle mesh tree scaled for one collider; keeps the shared tree alive.
struct ScaledTriangles {
  ScaledTriangles(std::shared_ptr<TriangleMesh> mesh, const btVector3& scale)
      : Mesh(std::move(mesh)), Shape(Mesh->Shape.get(), scale) {}
  std::shared_ptr<TriangleMesh> Mesh;
  btScaledBvhTriangleMeshShape Shape;
};

template <typename T, typename... Args>
std::shared_ptr<btCollisionShape> MakeShape(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

// Meshes whose trees stay built after their last collider goes.
constexpr size_t kKeptMeshes = 4;

// FNV-1a over a list's 4-byte words (a tube's lists are a megabyte; equal hashes are
// compared in full anyway).
template <typename T>
void MixList(uint64_t& h, const std::vector<T>& list) {
  static_assert(sizeof(T) == 4);
  for (const T& value : list) {
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    h = (h ^ word) * 1099511628211ull;
  }
  h = (h ^ list.size()) * 1099511628211ull;
}

uint64_t HashOf(const TriangleMesh& tm) {
  uint64_t h = 1469598103934665603ull;
  MixList(h, tm.Vertices);
  MixList(h, tm.Indices);
  MixList(h, tm.SourceTriangle);
  return h;
}

// Builds the tree (and the inner edges' information) over a mesh's kept triangles.
void BuildTree(TriangleMesh& tm) {
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(tm.SourceTriangle.size());
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(tm.Indices.data());
  part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
  part.m_numVertices = static_cast<int>(tm.Vertices.size() / 3);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(tm.Vertices.data());
  part.m_vertexStride = 3 * static_cast<int>(sizeof(float));
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  tm.Array = std::make_unique<btTriangleIndexVertexArray>();
  tm.Array->addIndexedMesh(part, PHY_INTEGER);
  tm.Shape = std::make_unique<btBvhTriangleMeshShape>(tm.Array.get(), true, true);
  // Edge information lets bodies slide and roll across the inner edges between triangles
  // without catching on them.
  tm.EdgeInfo = std::make_unique<btTriangleInfoMap>();
  btGenerateInternalEdgeInfo(tm.Shape.get(), tm.EdgeInfo.get());
}

// The half extents of a mesh that is exactly an axis-aligned box centred on its origin: every
// vertex on the box's surface, every triangle (but those of no area) in one of its faces and
// facing out, and each face covered by its triangles' area. Anything else is no box.
std::optional<Vec3> BoxOfMesh(const MeshData& mesh) {
  const size_t vertexCount = mesh.Positions.size();
  if (vertexCount < 4 || mesh.Indices.size() < 36 || mesh.Indices.size() % 3 != 0) return std::nullopt;
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const Vec3& p : mesh.Positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  const Vec3 extent = hi - lo;
  const float size = std::max({extent.x, extent.y, extent.z});
  if (!std::isfinite(size) || !(size > 0.0f)) return std::nullopt;
  const float tolerance = 1e-5f * size;
  if (std::min({extent.x, extent.y, extent.z}) <= 100.0f * tolerance) return std::nullopt;  // flat
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(lo[axis] + hi[axis]) > 2.0f * tolerance) return std::nullopt;  // off its origin
  }
  // Face 2 * axis + side: side 0 at `lo`, 1 at `hi`.
  auto onFace = [&](const Vec3& p, int face) {
    const int axis = face / 2;
    return std::fabs(p[axis] - (face % 2 ? hi[axis] : lo[axis])) <= tolerance;
  };
  for (const Vec3& p : mesh.Positions) {
    bool on = false;
    for (int face = 0; face < 6 && !on; ++face) on = onFace(p, face);
    if (!on) return std::nullopt;
  }
  double area[6] = {};
  for (size_t t = 0; t < mesh.Indices.size() / 3; ++t) {
    const uint32_t i0 = mesh.Indices[3 * t], i1 = mesh.Indices[3 * t + 1], i2 = mesh.Indices[3 * t + 2];
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) return std::nullopt;
    const Vec3 &a = mesh.Positions[i0], &b = mesh.Positions[i1], &c = mesh.Positions[i2];
    // Outward by the meshes' winding (see Triangles below).
    const Vec3 n = glm::cross(c - a, b - a);
    if (glm::dot(n, n) < 1e-14f) continue;
    int face = 0;
    while (face < 6 && !(onFace(a, face) && onFace(b, face) && onFace(c, face))) ++face;
    if (face == 6) return std::nullopt;  // cuts through the box
    const float outward = face % 2 ? 1.0f : -1.0f;
    if (n[face / 2] * outward <= 0.0f) return std::nullopt;  // faces in
    area[face] += 0.5 * std::fabs(static_cast<double>(n[face / 2]));
  }
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2;
    const double full = static_cast<double>(extent[(axis + 1) % 3]) * static_cast<double>(extent[(axis + 2) % 3]);
    if (std::fabs(area[face] - full) > 1e-4 * full) return std::nullopt;  // open, or folded over itself
  }
  return 0.5f * extent;
}

}  // namespace

TriangleMesh::TriangleMesh() = default;
TriangleMesh::~TriangleMesh() = default;

ShapeCache::ShapeCache() = default;
ShapeCache::~ShapeCache() = default;

template <typename Map>
void ShapeCache::Prune(Map& map) {
  // Entries whose shapes are gone are dropped now and then, not on every release.
  if (map.size() < 64) return;
  for (auto it = map.begin(); it != map.end();) {
    bool expired;
    if constexpr (std::is_same_v<typename Map::mapped_type, HullEntry>) {
      expired = it->second.Shape.expired();
    } else if constexpr (std::is_same_v<typename Map::mapped_type, MeshEntry>) {
      expired = it->second.Triangles.expired();
    } else if constexpr (std::is_same_v<typename Map::mapped_type, BoxEntry>) {
      expired = it->second.Life.expired();
    } else {
      expired = it->second.expired();
    }
    it = expired ? map.erase(it) : std::next(it);
  }
}

BuiltShape ShapeCache::Build(const ColliderGeometry& g, Vec3 scale, bool hull, const std::string& owner) {
  BuiltShape out;
  const Vec3 s = glm::abs(scale);
  if (g.Type != ColliderGeometry::Kind::Mesh) {
    out.Shape = Primitive(g, s);
    return out;
  }
  if (!g.Mesh) return out;  // no mesh set: the collider takes no part, as authors expect
  if (const std::optional<Vec3> half = BoxOf(*g.Mesh)) {
    ColliderGeometry box;
    box.Type = ColliderGeometry::Kind::Box;
    box.Size = 2.0f * *half;
    out.Shape = Primitive(box, s, true);
    out.MeshBox = true;
    // As a triangle mesh its queries report the triangle hit; as a hull they never did.
    if (!hull && !g.Convex) out.Triangles = Triangles(*g.Mesh, owner);
    return out;
  }
  if (hull || g.Convex) {
    out.Shape = Hull(*g.Mesh, s, owner);
    return out;
  }
  std::shared_ptr<TriangleMesh> triangles = Triangles(*g.Mesh, owner);
  if (!triangles) return out;
  out.Triangles = triangles;
  if (glm::all(glm::lessThan(glm::abs(s - Vec3(1.0f)), Vec3(1e-6f)))) {
    out.Shape = std::shared_ptr<btCollisionShape>(triangles, triangles->Shape.get());
  } else {
    out.Shape = Scaled(triangles, glm::max(s, Vec3(kTiny)));
  }
  return out;
}

std::shared_ptr<btCollisionShape> ShapeCache::Scaled(const std::shared_ptr<TriangleMesh>& triangles, Vec3 scale) {
  // The voxels of a creature share a few meshes at one scale: one scaled shape each.
  const auto key = std::make_pair(triangles.get(), std::array<uint32_t, 3>{Bits(scale.x), Bits(scale.y), Bits(scale.z)});
  if (auto it = _scaled.find(key); it != _scaled.end()) {
    if (auto live = it->second.lock()) return live;
  }
  auto scaled = std::make_shared<ScaledTriangles>(triangles, ToBt(scale));
  std::shared_ptr<btCollisionShape> shape(scaled, &scaled->Shape);
  Prune(_scaled);
  _scaled[key] = shape;
  return shape;
}

std::shared_ptr<btCollisionShape> ShapeCache::Primitive(const ColliderGeometry& g, Vec3 s, bool sharp) {
  Key key{};
  key[0] = static_cast<uint32_t>(g.Type);
  key[5] = sharp ? 1u : 0u;
  std::shared_ptr<btCollisionShape> shape;
  float a = 0.0f, b = 0.0f, c = 0.0f;
  int direction = 1;
  switch (g.Type) {
    case ColliderGeometry::Kind::Box: {
      const Vec3 half = glm::max(g.Size * s * 0.5f, Vec3(kTiny));
      a = half.x, b = half.y, c = half.z;
      break;
    }
    case ColliderGeometry::Kind::Sphere:
      a = std::max(g.Radius * std::max({s.x, s.y, s.z}), kTiny);
      break;
    case ColliderGeometry::Kind::Capsule: {
      direction = std::clamp(g.Direction, 0, 2);
      const float along = s[direction];
      const float across = std::max(s[(direction + 1) % 3], s[(direction + 2) % 3]);
      a = std::max(g.Radius * across, kTiny);
      b = std::max(0.0f, g.Height * along - 2.0f * a);  // the straight part between the caps
      break;
    }
    case ColliderGeometry::Kind::Mesh:
      return nullptr;
  }
  key[1] = Bits(a), key[2] = Bits(b), key[3] = Bits(c), key[4] = static_cast<uint32_t>(direction);
  if (auto it = _primitives.find(key); it != _primitives.end()) {
    if (auto live = it->second.lock()) return live;
  }
  switch (g.Type) {
    case ColliderGeometry::Kind::Box: {
      auto box = std::make_shared<btBoxShape>(btVector3(a, b, c));
      // The margin lies inside a box; a small box needs a smaller one to keep its size. It
      // rounds the box's edges for casts and hulls; a mesh's box keeps them almost as sharp
      // as its triangles were (box against box ignores the margin).
      box->setMargin(std::min(kMargin, (sharp ? 0.01f : 0.2f) * std::min({a, b, c})));
      shape = box;
      break;
    }
    case ColliderGeometry::Kind::Sphere:
      shape = MakeShape<btSphereShape>(a);
      break;
    case ColliderGeometry::Kind::Capsule:
      if (b <= kTiny) {
        shape = MakeShape<btSphereShape>(a);
      } else if (direction == 0) {
        shape = MakeShape<btCapsuleShapeX>(a, b);
      } else if (direction == 2) {
        shape = MakeShape<btCapsuleShapeZ>(a, b);
      } else {
        shape = MakeShape<btCapsuleShape>(a, b);
      }
      break;
    case ColliderGeometry::Kind::Mesh:
      break;
  }
  Prune(_primitives);
  _primitives[key] = shape;
  return shape;
}

std::shared_ptr<TriangleMesh> ShapeCache::Triangles(const MeshData& mesh, const std::string& owner) {
  // The same asset again (thousands of voxels share a few meshes): nothing to read.
  if (auto it = _meshes.find(&mesh); it != _meshes.end()) {
    const MeshEntry& seen = it->second;
    if (auto live = seen.Triangles.lock(); live && seen.Version == mesh.Version() && seen.Life.lock() == mesh.LifeOf()) {
      return live;
    }
  }
  auto tm = std::make_shared<TriangleMesh>();
  const size_t vertexCount = mesh.Positions.size();
  tm->Vertices.reserve(vertexCount * 3);
  for (const Vec3& p : mesh.Positions) {
    tm->Vertices.push_back(p.x);
    tm->Vertices.push_back(p.y);
    tm->Vertices.push_back(p.z);
  }
  size_t bad = 0;
  for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const uint32_t i0 = mesh.Indices[3 * t], i1 = mesh.Indices[3 * t + 1], i2 = mesh.Indices[3 * t + 2];
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
      ++bad;
      continue;
    }
    // Zero-area triangles have no normal; they would only make bad contacts.
    const Vec3 n = glm::cross(mesh.Positions[i1] - mesh.Positions[i0], mesh.Positions[i2] - mesh.Positions[i0]);
    if (glm::dot(n, n) < 1e-14f) continue;
    // The game's meshes are counter-clockwise seen from outside in a left-handed world;
    // Bullet takes (v1 - v0) x (v2 - v0) as the outward normal, so the order is turned.
    tm->Indices.push_back(static_cast<int>(i0));
    tm->Indices.push_back(static_cast<int>(i2));
    tm->Indices.push_back(static_cast<int>(i1));
    tm->SourceTriangle.push_back(static_cast<int>(t));
  }
  if (bad > 0) {
    Log::Error("MeshCollider on {0}: mesh {1} has {2} triangles with indices outside its vertices; they are left out", owner,
               mesh.Name(), bad);
  }
  if (tm->SourceTriangle.empty()) {
    Log::Error("MeshCollider on {0}: mesh {1} has no triangles to collide with", owner, mesh.Name());
    return nullptr;
  }
  tm->Hash = HashOf(*tm);
  std::shared_ptr<TriangleMesh> found;
  for (auto [it, end] = _byContent.equal_range(tm->Hash); it != end; ++it) {
    std::shared_ptr<TriangleMesh> live = it->second.lock();
    if (live && live->Vertices == tm->Vertices && live->Indices == tm->Indices && live->SourceTriangle == tm->SourceTriangle) {
      found = live;
      break;
    }
  }
  if (found) {
    tm = found;
  } else {
    BuildTree(*tm);
    ++_treesBuilt;
    if (_byContent.size() >= 64) {
      for (auto it = _byContent.begin(); it != _byContent.end();) it = it->second.expired() ? _byContent.erase(it) : std::next(it);
    }
    _byContent.emplace(tm->Hash, tm);
  }
  // The last few meshes stay built (a level played again sweeps the same tube).
  _recent.erase(std::remove(_recent.begin(), _recent.end(), tm), _recent.end());
  _recent.push_back(tm);
  while (_recent.size() > kKeptMeshes) _recent.pop_front();
  Prune(_meshes);
  _meshes[&mesh] = {mesh.LifeOf(), mesh.Version(), tm};
  return tm;
}

std::optional<Vec3> ShapeCache::BoxOf(const MeshData& mesh) {
  if (auto it = _boxes.find(&mesh); it != _boxes.end()) {
    const BoxEntry& seen = it->second;
    if (seen.Version == mesh.Version() && seen.Life.lock() == mesh.LifeOf()) return seen.Half;
  }
  std::optional<Vec3> half = BoxOfMesh(mesh);
  Prune(_boxes);
  _boxes[&mesh] = {mesh.LifeOf(), mesh.Version(), half};
  return half;
}

std::shared_ptr<btCollisionShape> ShapeCache::Hull(const MeshData& mesh, Vec3 s, const std::string& owner) {
  Key key{};
  const auto address = reinterpret_cast<uintptr_t>(&mesh);
  key[0] = static_cast<uint32_t>(address), key[1] = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
  key[2] = static_cast<uint32_t>(mesh.Version()), key[3] = static_cast<uint32_t>(mesh.Version() >> 32);
  key[4] = Bits(s.x), key[5] = Bits(s.y), key[6] = Bits(s.z);
  if (auto it = _hulls.find(key); it != _hulls.end()) {
    if (auto live = it->second.Shape.lock()) {
      if (it->second.Life.lock() == mesh.LifeOf()) return live;
    }
  }
  if (mesh.Positions.empty()) {
    Log::Error("MeshCollider on {0}: mesh {1} has no vertices to collide with", owner, mesh.Name());
    return nullptr;
  }
  std::vector<float> points;
  points.reserve(mesh.Positions.size() * 3);
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const Vec3& p : mesh.Positions) {
    const Vec3 q = p * glm::max(s, Vec3(kTiny));
    points.push_back(q.x);
    points.push_back(q.y);
    points.push_back(q.z);
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  const Vec3 extent = hi - lo;
  const float margin = std::min(kMargin, 0.1f * std::max(std::min({extent.x, extent.y, extent.z}), kTiny));
  // The margin lies outside a hull: shrink the hull by it so that the shape keeps the
  // mesh's size.
  btConvexHullComputer computer;
  const float shrunk = computer.compute(points.data(), 3 * static_cast<int>(sizeof(float)),
                                        static_cast<int>(mesh.Positions.size()), margin, 0.25f);
  auto hullShape = std::make_shared<btConvexHullShape>();
  if (shrunk >= 0.0f && computer.vertices.size() >= 4) {
    for (int i = 0; i < computer.vertices.size(); ++i) hullShape->addPoint(computer.vertices[i], false);
    hullShape->setMargin(std::max(shrunk, 0.001f));
  } else {
    // A flat mesh has no volume to shrink: keep its points with a thin margin.
    for (size_t i = 0; i < mesh.Positions.size(); ++i) {
      hullShape->addPoint(btVector3(points[3 * i], points[3 * i + 1], points[3 * i + 2]), false);
    }
    hullShape->setMargin(0.005f);
  }
  hullShape->recalcLocalAabb();
  std::shared_ptr<btCollisionShape> shape = hullShape;
  Prune(_hulls);
  _hulls[key] = {mesh.LifeOf(), shape};
  return shape;
}

}  // namespace tb::detail
