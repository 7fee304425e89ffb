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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

namespace tb::detail {

btIndexedMesh TriangleMesh::Part() const {
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(SourceTriangle.size());
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(Indices.data());
  part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
  part.m_numVertices = static_cast<int>(Vertices.size() / 3);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(Vertices.data());
  part.m_vertexStride = 3 * static_cast<int>(sizeof(float));
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  return part;
}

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

}  // namespace

// ------------------------------------------------------------------------------------------
// Trees kept between runs
// ------------------------------------------------------------------------------------------
// A file holds one mesh's tree and edge table exactly as Bullet built them, named and checked
// by two hashes of the triangles it was built over: it is used only for the same triangles,
// with its checksum whole and every node inside the mesh, else the tree is built afresh and
// the file written again. Files are the user's alone and replace each other whole (written
// aside, then renamed), so that a run cut short leaves the old file or the new one.

/// Bullet's tree with a way in and out of a file; built by Bullet's own code, so that a tree
/// read back is the one a build gives.
class StoredTree : public btOptimizedBvh {
 public:
  struct Writer {
    std::string Bytes;
    template <typename T>
    void Put(const T& value) {
      static_assert(std::is_trivially_copyable_v<T>);
      Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    template <typename Array>
    void PutArray(const Array& array) {
      Put(static_cast<uint64_t>(array.size()));
      if (array.size() > 0) Bytes.append(reinterpret_cast<const char*>(&array[0]), sizeof(array[0]) * static_cast<size_t>(array.size()));
    }
  };
  struct Reader {
    const char* At;
    const char* End;
    template <typename T>
    bool Get(T& value) {
      static_assert(std::is_trivially_copyable_v<T>);
      if (static_cast<size_t>(End - At) < sizeof value) return false;
      std::memcpy(&value, At, sizeof value);
      At += sizeof value;
      return true;
    }
    /// An array of at most `limit` items.
    template <typename Array>
    bool GetArray(Array& array, uint64_t limit) {
      uint64_t n = 0;
      if (!Get(n) || n > limit || n > static_cast<uint64_t>(End - At) / sizeof(array[0])) return false;
      array.resize(static_cast<int>(n));
      if (n > 0) std::memcpy(&array[0], At, sizeof(array[0]) * n);
      At += sizeof(array[0]) * n;
      return true;
    }
  };

  void Write(Writer& w) const {
    w.Put(m_bvhAabbMin);
    w.Put(m_bvhAabbMax);
    w.Put(m_bvhQuantization);
    w.Put(m_bulletVersion);
    w.Put(m_curNodeIndex);
    w.Put(static_cast<uint8_t>(m_useQuantization));
    w.Put(static_cast<int32_t>(m_traversalMode));
    w.Put(m_subtreeHeaderCount);
    w.PutArray(m_leafNodes);
    w.PutArray(m_contiguousNodes);
    w.PutArray(m_quantizedLeafNodes);
    w.PutArray(m_quantizedContiguousNodes);
    w.PutArray(m_SubtreeHeaders);
  }

  /// Reads a tree over `triangles` triangles of one part; false (and the tree unusable) when
  /// the data is short or any node or subtree points outside the tree or the mesh.
  bool Read(Reader& r, int triangles) {
    uint8_t quantized = 0;
    int32_t traversal = 0;
    const uint64_t nodes = 4 * static_cast<uint64_t>(triangles) + 4;
    if (!r.Get(m_bvhAabbMin) || !r.Get(m_bvhAabbMax) || !r.Get(m_bvhQuantization) || !r.Get(m_bulletVersion) ||
        !r.Get(m_curNodeIndex) || !r.Get(quantized) || !r.Get(traversal) || !r.Get(m_subtreeHeaderCount) ||
        !r.GetArray(m_leafNodes, nodes) || !r.GetArray(m_contiguousNodes, nodes) || !r.GetArray(m_quantizedLeafNodes, nodes) ||
        !r.GetArray(m_quantizedContiguousNodes, nodes) || !r.GetArray(m_SubtreeHeaders, nodes)) {
      return false;
    }
    m_useQuantization = quantized != 0;
    if (!m_useQuantization || traversal < TRAVERSAL_STACKLESS || traversal > TRAVERSAL_RECURSIVE) return false;
    m_traversalMode = static_cast<btTraversalMode>(traversal);
    for (const btVector3* v : {&m_bvhAabbMin, &m_bvhAabbMax, &m_bvhQuantization}) {
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite((*v)[i])) return false;
      }
    }
    const int count = m_curNodeIndex;
    if (count <= 0 || count > m_quantizedContiguousNodes.size() || m_subtreeHeaderCount != m_SubtreeHeaders.size()) return false;
    for (int i = 0; i < count; ++i) {
      const btQuantizedBvhNode& node = m_quantizedContiguousNodes[i];
      if (node.isLeafNode()) {
        if (node.getPartId() != 0 || node.getTriangleIndex() >= triangles) return false;
      } else if (node.getEscapeIndex() < 1 || node.getEscapeIndex() > count - i) {
        return false;
      }
    }
    for (int i = 0; i < m_SubtreeHeaders.size(); ++i) {
      const btBvhSubtreeInfo& h = m_SubtreeHeaders[i];
      if (h.m_rootNodeIndex < 0 || h.m_subtreeSize < 1 || h.m_subtreeSize > count - h.m_rootNodeIndex) return false;
    }
    return true;
  }
};

namespace {

// What a file starts with; the format number moves whenever its layout does.
constexpr char kTreeMagic[8] = {'T', 'B', 'T', 'R', 'E', 'E', '\r', '\n'};
constexpr uint32_t kTreeFormat = 1;
// Files the folder keeps (a tube's is one to two megabytes).
constexpr size_t kKeptTreeFiles = 48;

std::filesystem::path& TreeFolderSetting() {
  static std::filesystem::path folder = [] {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return std::filesystem::path(cache) / "tubular" / "trees";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".cache" / "tubular" / "trees";
    return std::filesystem::path();
  }();
  return folder;
}

// A second hash of the lists, unlike the first (another basis and a rotation), so that a
// file is taken only when both agree.
uint64_t SecondHashOf(const TriangleMesh& tm) {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  auto mix = [&h](const auto& list) {
    for (const auto& value : list) {
      uint32_t word = 0;
      std::memcpy(&word, &value, sizeof word);
      h = (h ^ word) * 0xff51afd7ed558ccdull;
      h ^= h >> 29;
    }
    h = (h ^ list.size()) * 0xc4ceb9fe1a85ec53ull;
  };
  mix(tm.Vertices);
  mix(tm.Indices);
  mix(tm.SourceTriangle);
  return h;
}

uint64_t Checksum(const char* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, sizeof word);
    h = (h ^ word) * 1099511628211ull;
  }
  for (; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  return h;
}

std::filesystem::path TreeFile(const std::filesystem::path& folder, const TriangleMesh& tm) {
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%d-%u.tree", static_cast<unsigned long long>(tm.Hash), btGetVersion(), kTreeFormat);
  return folder / name;
}

// The fields every file starts with: they must match the running program and the mesh.
void PutHeader(StoredTree::Writer& w, const TriangleMesh& tm, uint64_t second) {
  w.Bytes.append(kTreeMagic, sizeof kTreeMagic);
  w.Put(kTreeFormat);
  w.Put(static_cast<int32_t>(btGetVersion()));
  w.Put(static_cast<uint32_t>(sizeof(btQuantizedBvhNode)));
  w.Put(static_cast<uint32_t>(sizeof(btOptimizedBvhNode)));
  w.Put(static_cast<uint32_t>(sizeof(btBvhSubtreeInfo)));
  w.Put(static_cast<uint32_t>(sizeof(btTriangleInfo)));
  w.Put(tm.Hash);
  w.Put(second);
  w.Put(static_cast<uint64_t>(tm.Vertices.size()));
  w.Put(static_cast<uint64_t>(tm.Indices.size()));
  w.Put(static_cast<uint64_t>(tm.SourceTriangle.size()));
}

// The edge table in its insertion order, so that the table read back is the one built.
void PutEdgeInfo(StoredTree::Writer& w, const btTriangleInfoMap& map) {
  w.Put(map.m_convexEpsilon);
  w.Put(map.m_planarEpsilon);
  w.Put(map.m_equalVertexThreshold);
  w.Put(map.m_edgeDistanceThreshold);
  w.Put(map.m_maxEdgeAngleThreshold);
  w.Put(map.m_zeroAreaThreshold);
  w.Put(static_cast<uint64_t>(map.size()));
  for (int i = 0; i < map.size(); ++i) {
    w.Put(static_cast<int32_t>(map.getKeyAtIndex(i).getUid1()));
    w.Put(*map.getAtIndex(i));
  }
}

// An edge table read back whole: its room is made once for every entry, where Bullet's own
// insert grows and rehashes the table again at every doubling (a tube has tens of thousands).
struct ReadEdgeTable final : btTriangleInfoMap {
  void MakeRoom(int entries) {
    int room = 1;
    while (room < entries) room *= 2;  // a power of two, as the table's mask needs
    m_valueArray.reserve(room);
    m_keyArray.reserve(room);
    m_hashTable.resize(room);
    m_next.resize(room);
    for (int i = 0; i < room; ++i) m_hashTable[i] = m_next[i] = BT_HASH_NULL;
  }
  /// Bullet's insert, in room already made.
  void Put(const btHashInt& key, const btTriangleInfo& info) {
    if (m_valueArray.size() == m_valueArray.capacity()) {
      insert(key, info);
      return;
    }
    if (const int index = findIndex(key); index != BT_HASH_NULL) {
      m_valueArray[index] = info;
      return;
    }
    const int hash = static_cast<int>(key.getHash() & static_cast<unsigned>(m_valueArray.capacity() - 1));
    const int count = m_valueArray.size();
    m_valueArray.push_back(info);
    m_keyArray.push_back(key);
    m_next[count] = m_hashTable[hash];
    m_hashTable[hash] = count;
  }
};

bool GetEdgeInfo(StoredTree::Reader& r, ReadEdgeTable& map, uint64_t triangles) {
  uint64_t n = 0;
  if (!r.Get(map.m_convexEpsilon) || !r.Get(map.m_planarEpsilon) || !r.Get(map.m_equalVertexThreshold) ||
      !r.Get(map.m_edgeDistanceThreshold) || !r.Get(map.m_maxEdgeAngleThreshold) || !r.Get(map.m_zeroAreaThreshold) || !r.Get(n) ||
      n > triangles) {
    return false;
  }
  map.MakeRoom(static_cast<int>(n));
  for (uint64_t i = 0; i < n; ++i) {
    int32_t key = 0;
    btTriangleInfo info;
    if (!r.Get(key) || !r.Get(info)) return false;
    map.Put(btHashInt(key), info);
  }
  return true;
}

// Reads the tree and edge table of `tm` from its file into `tm`; false when there is none
// that fits.
bool ReadStoredTree(const std::filesystem::path& file, TriangleMesh& tm, uint64_t second) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return false;
  StoredTree::Writer expected;
  PutHeader(expected, tm, second);
  if (bytes.size() < expected.Bytes.size() + sizeof(uint64_t) || bytes.compare(0, expected.Bytes.size(), expected.Bytes) != 0) return false;
  const size_t body = bytes.size() - sizeof(uint64_t);
  uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + body, sizeof sum);
  if (sum != Checksum(bytes.data(), body)) return false;
  StoredTree::Reader r{bytes.data() + expected.Bytes.size(), bytes.data() + body};
  auto tree = std::make_unique<StoredTree>();
  auto edges = std::make_unique<ReadEdgeTable>();
  const int triangles = static_cast<int>(tm.SourceTriangle.size());
  if (!tree->Read(r, triangles) || !GetEdgeInfo(r, *edges, static_cast<uint64_t>(triangles)) || r.At != r.End) return false;
  tm.Tree = std::move(tree);
  tm.EdgeInfo = std::move(edges);
  std::error_code ec;
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
  return true;
}

// Writes the tree and edge table of `tm` to its file; quietly nothing where the folder cannot
// be written (a read-only home), but for one line.
void WriteStoredTree(const std::filesystem::path& folder, const TriangleMesh& tm, uint64_t second) {
  std::error_code ec;
  const mode_t mask = ::umask(077);
  std::filesystem::create_directories(folder, ec);
  ::umask(mask);
  if (ec) {
    Log::Info("Collision trees are not kept between runs: {0} cannot be made ({1})", folder.string(), ec.message());
    return;
  }
  StoredTree::Writer w;
  PutHeader(w, tm, second);
  tm.Tree->Write(w);
  PutEdgeInfo(w, *tm.EdgeInfo);
  w.Put(Checksum(w.Bytes.data(), w.Bytes.size()));
  const std::filesystem::path file = TreeFile(folder, tm);
  const std::filesystem::path aside = file.string() + ".part" + std::to_string(::getpid());
  {
    const mode_t before = ::umask(077);
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    ::umask(before);
    out.write(w.Bytes.data(), static_cast<std::streamsize>(w.Bytes.size()));
    out.close();
    if (!out) {
      Log::Info("Collision trees are not kept between runs: {0} cannot be written", aside.string());
      std::filesystem::remove(aside, ec);
      return;
    }
  }
  std::filesystem::rename(aside, file, ec);
  if (ec) {
    Log::Info("Collision trees are not kept between runs: {0} cannot be written ({1})", file.string(), ec.message());
    std::filesystem::remove(aside, ec);
    return;
  }
  // The folder keeps the trees used last (a read touches its file), enough for every level.
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".tree") files.emplace_back(entry.last_write_time(ec), entry.path());
  }
  if (files.size() <= kKeptTreeFiles) return;
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i + kKeptTreeFiles < files.size(); ++i) std::filesystem::remove(files[i].second, ec);
}

// The mesh's bounds as Bullet's triangle mesh shape finds them when it is made (the extreme
// vertex along each axis, of the triangles within its huge box, in the mesh's order), read
// straight off the lists: Bullet walks every triangle six times for them, as long as the
// rest of a tube's loading.
void BoundsOf(const TriangleMesh& tm, btVector3& lo, btVector3& hi) {
  // Where every corner is finite and inside Bullet's huge box (a level's meshes), every
  // triangle counts and the dot with an axis is the coordinate itself, but for a zero's sign,
  // which no comparison sees: one pass over the corners finds the same vertices.
  {
    float most[3], least[3], top[3] = {}, bottom[3] = {};
    for (int i = 0; i < 3; ++i) most[i] = least[i] = -BT_LARGE_FLOAT;
    bool plain = true;
    const float* v = tm.Vertices.data();
    for (const int index : tm.Indices) {
      const float* p = v + 3 * index;
      for (int i = 0; i < 3; ++i) {
        const float c = p[i];
        plain = plain && std::fabs(c) < BT_LARGE_FLOAT;
        if (c > most[i]) {
          most[i] = c;
          top[i] = c;
        }
        if (-c > least[i]) {
          least[i] = -c;
          bottom[i] = c;
        }
      }
    }
    if (plain) {
      // Bullet adds the shape's margin (zero here) to each, which turns a -0 top into +0.
      hi.setValue(top[0] + btScalar(0.0), top[1] + btScalar(0.0), top[2] + btScalar(0.0));
      lo.setValue(bottom[0] - btScalar(0.0), bottom[1] - btScalar(0.0), bottom[2] - btScalar(0.0));
      return;
    }
  }
  const btVector3 huge(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  const btVector3 axes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
  btScalar most[3], least[3];      // the best dot along +axis and along -axis so far
  btScalar top[3] = {}, bottom[3] = {};  // the chosen vertices' coordinates (zero when none)
  for (int i = 0; i < 3; ++i) most[i] = least[i] = -BT_LARGE_FLOAT;
  const float* v = tm.Vertices.data();
  for (size_t t = 0; t < tm.SourceTriangle.size(); ++t) {
    btVector3 corner[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = v + 3 * tm.Indices[3 * t + k];
      corner[k].setValue(p[0], p[1], p[2]);
    }
    if (!TestTriangleAgainstAabb2(corner, -huge, huge)) continue;
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) {
        // As Bullet measures it: a dot with the axis (a vertex with an infinite or undefined
        // coordinate on another axis is never the extreme).
        const btScalar up = axes[i].dot(corner[k]), down = (-axes[i]).dot(corner[k]);
        if (up > most[i]) {
          most[i] = up;
          top[i] = corner[k][i];
        }
        if (down > least[i]) {
          least[i] = down;
          bottom[i] = corner[k][i];
        }
      }
    }
  }
  // Bullet adds the shape's margin (zero here) to each, which turns a -0 top into +0.
  hi.setValue(top[0] + btScalar(0.0), top[1] + btScalar(0.0), top[2] + btScalar(0.0));
  lo.setValue(bottom[0] - btScalar(0.0), bottom[1] - btScalar(0.0), bottom[2] - btScalar(0.0));
}

// Builds the tree (and the inner edges' information) over a mesh's kept triangles, or reads
// them back from the tree folder. True when they were read back.
bool BuildTree(TriangleMesh& tm) {
  tm.Array = std::make_unique<btTriangleIndexVertexArray>();
  tm.Array->addIndexedMesh(tm.Part(), PHY_INTEGER);
  btVector3 lo, hi;
  BoundsOf(tm, lo, hi);
  tm.Array->setPremadeAabb(lo, hi);
  // The shape's bounds come from its triangles; the tree is built (or read) beside it as
  // Bullet's own build would make it, over those bounds.
  tm.Shape = std::make_unique<btBvhTriangleMeshShape>(tm.Array.get(), true, false);
  const std::filesystem::path folder = tm.SourceTriangle.size() >= ShapeCache::kStoredTreeTriangles ? ShapeCache::TreeFolder() : std::filesystem::path();
  const uint64_t second = folder.empty() ? 0 : SecondHashOf(tm);
  const bool read = !folder.empty() && ReadStoredTree(TreeFile(folder, tm), tm, second);
  if (!read) {
    tm.Tree = std::make_unique<StoredTree>();
    tm.Tree->build(tm.Array.get(), true, tm.Shape->getLocalAabbMin(), tm.Shape->getLocalAabbMax());
  }
  tm.Shape->setOptimizedBvh(tm.Tree.get());
  if (read) {
    tm.Shape->setTriangleInfoMap(tm.EdgeInfo.get());
    return true;
  }
  // Edge information lets bodies slide and roll across the inner edges between triangles
  // without catching on them.
  tm.EdgeInfo = std::make_unique<btTriangleInfoMap>();
  btGenerateInternalEdgeInfo(tm.Shape.get(), tm.EdgeInfo.get());
  if (!folder.empty()) WriteStoredTree(folder, tm, second);
  return false;
}

}  // namespace

void ShapeCache::SetTreeFolder(std::filesystem::path folder) { TreeFolderSetting() = std::move(folder); }

std::filesystem::path ShapeCache::TreeFolder() { return TreeFolderSetting(); }

namespace {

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
    if (BuildTree(*tm)) ++_treesRead;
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
