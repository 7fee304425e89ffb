// A large mesh's collision tree and edge table are kept between runs in the tree folder: the
// next cache that meets the same triangles reads them back and gets the tree a build gives;
// a damaged file, or one of other triangles, is never taken (the tree is built and the file
// written again), and a folder that cannot be written costs nothing but the keeping.

#include "engine/MeshData.h"
#include "physics/internal/ShapeCache.h"

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tb::detail {
namespace {

namespace fs = std::filesystem;

/// A wavy sheet of `n` x `n` quads: two triangles each, no two alike in height.
std::shared_ptr<MeshData> Sheet(int n, float lift = 0.0f) {
  auto mesh = std::make_shared<MeshData>("Sheet");
  for (int z = 0; z <= n; ++z) {
    for (int x = 0; x <= n; ++x) {
      mesh->Positions.emplace_back(static_cast<float>(x), lift + 0.3f * std::sin(0.7f * static_cast<float>(x)) * std::cos(0.5f * static_cast<float>(z)),
                                  static_cast<float>(z));
    }
  }
  const auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      mesh->Indices.insert(mesh->Indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
    }
  }
  return mesh;
}

ColliderGeometry MeshGeometry(const MeshData& mesh) {
  ColliderGeometry g;
  g.Type = ColliderGeometry::Kind::Mesh;
  g.Mesh = &mesh;
  return g;
}

/// The triangles the tree reports for a few boxes and rays, in the order its walk meets them:
/// two trees that give the same are the same tree as far as collisions can tell.
std::vector<int> Walk(btBvhTriangleMeshShape& shape) {
  struct Collect : btTriangleCallback {
    std::vector<int>* Out;
    void processTriangle(btVector3*, int part, int triangle) override { Out->push_back(part * 100000 + triangle); }
  };
  std::vector<int> out;
  Collect collect;
  collect.Out = &out;
  for (float at : {3.0f, 17.5f, 31.0f}) {
    shape.processAllTriangles(&collect, btVector3(at - 2.0f, -1.0f, at - 3.0f), btVector3(at + 2.0f, 1.0f, at + 1.0f));
    out.push_back(-1);
    shape.performRaycast(&collect, btVector3(at, 5.0f, 0.5f), btVector3(at * 0.5f, -5.0f, at));
    out.push_back(-2);
  }
  return out;
}

/// The edge table as (key, flags, three angles) rows, in order.
std::vector<std::vector<float>> Edges(const btTriangleInfoMap& map) {
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < map.size(); ++i) {
    const btTriangleInfo& info = *map.getAtIndex(i);
    rows.push_back({static_cast<float>(map.getKeyAtIndex(i).getUid1()), static_cast<float>(info.m_flags), info.m_edgeV0V1Angle,
                    info.m_edgeV1V2Angle, info.m_edgeV2V0Angle});
  }
  return rows;
}

class StoredTreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _before = ShapeCache::TreeFolder();
    char pattern[] = "/tmp/tubular-trees-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    _root = pattern;
    ShapeCache::SetTreeFolder(_root / "trees");
  }
  void TearDown() override {
    ShapeCache::SetTreeFolder(_before);
    std::error_code ignored;
    fs::remove_all(_root, ignored);
  }
  std::vector<fs::path> Files() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(_root / "trees", ec)) out.push_back(e.path());
    return out;
  }
  fs::path _root;
  fs::path _before;
};

TEST_F(StoredTreesTest, ATreeReadBackIsTheTreeABuildGives) {
  const auto mesh = Sheet(40);
  ShapeCache first;
  const BuiltShape built = first.Build(MeshGeometry(*mesh), Vec3(1.0f), false, "sheet");
  ASSERT_TRUE(built.Concave());
  EXPECT_EQ(first.TreesBuilt(), 1);
  EXPECT_EQ(first.TreesRead(), 0);
  ASSERT_EQ(Files().size(), 1u);

  // A later run: another cache, another copy of the same triangles.
  const auto again = Sheet(40);
  ShapeCache second;
  const BuiltShape read = second.Build(MeshGeometry(*again), Vec3(1.0f), false, "sheet");
  ASSERT_TRUE(read.Concave());
  EXPECT_EQ(second.TreesBuilt(), 1);
  EXPECT_EQ(second.TreesRead(), 1);
  EXPECT_EQ(Walk(*read.Triangles->Shape), Walk(*built.Triangles->Shape));
  EXPECT_FALSE(Walk(*read.Triangles->Shape).empty());
  ASSERT_NE(read.Triangles->Shape->getTriangleInfoMap(), nullptr);
  EXPECT_EQ(Edges(*read.Triangles->Shape->getTriangleInfoMap()), Edges(*built.Triangles->EdgeInfo));
  EXPECT_GT(read.Triangles->EdgeInfo->size(), 0);
  EXPECT_EQ(read.Triangles->Shape->getLocalAabbMin(), built.Triangles->Shape->getLocalAabbMin());
  // Every edge is found by its key in the table read back, as in the one built.
  const btTriangleInfoMap& readEdges = *read.Triangles->EdgeInfo;
  for (int i = 0; i < built.Triangles->EdgeInfo->size(); ++i) {
    const btHashInt key = built.Triangles->EdgeInfo->getKeyAtIndex(i);
    const btTriangleInfo* found = readEdges.find(key);
    ASSERT_NE(found, nullptr) << "edge " << key.getUid1();
    EXPECT_EQ(found->m_flags, built.Triangles->EdgeInfo->getAtIndex(i)->m_flags);
  }
  EXPECT_EQ(readEdges.find(btHashInt(1 << 20)), nullptr);

  // Small meshes are built every time and leave no file.
  const auto small = Sheet(4);
  second.Build(MeshGeometry(*small), Vec3(1.0f), false, "small");
  EXPECT_EQ(second.TreesRead(), 1);
  EXPECT_EQ(Files().size(), 1u);
}

/// Bit for bit, zeros' signs included.
bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0; }

TEST_F(StoredTreesTest, AMeshShapeHasTheBoundsBulletWouldFindForIt) {
  // A sheet; one lying on the planes through the origin with zeros of both signs; one with a
  // vertex no triangle uses far outside the others; one with a vertex beyond Bullet's reach.
  const auto sheet = Sheet(12, -0.7f);
  auto zeros = std::make_shared<MeshData>("Zeros");
  zeros->Positions = {{-0.0f, -1.0f, 0.0f}, {-1.0f, -0.0f, -2.0f}, {-0.0f, -2.0f, -0.0f}, {-2.0f, 0.0f, -1.0f}};
  zeros->Indices = {0, 1, 2, 1, 3, 2};
  auto stray = std::make_shared<MeshData>("Stray");
  stray->Positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {500.0f, -500.0f, 500.0f}};
  stray->Indices = {0, 2, 1};
  // And one with a corner beyond Bullet's huge box, whose triangle its walk leaves out.
  auto beyond = std::make_shared<MeshData>("Beyond");
  beyond->Positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {2e30f, 1.0f, 0.0f}, {0.0f, -3.0f, 2.0f}};
  beyond->Indices = {0, 2, 1, 1, 3, 4, 0, 4, 2};
  for (const MeshData* mesh : {sheet.get(), zeros.get(), stray.get(), beyond.get()}) {
    ShapeCache cache;
    const BuiltShape built = cache.Build(MeshGeometry(*mesh), Vec3(1.0f), false, mesh->Name());
    ASSERT_TRUE(built.Concave()) << mesh->Name();
    const TriangleMesh& tm = *built.Triangles;
    // Bullet's own shape over the same lists, which walks the triangles for its bounds.
    btTriangleIndexVertexArray array;
    array.addIndexedMesh(tm.Part(), PHY_INTEGER);
    ASSERT_FALSE(array.hasPremadeAabb());
    const btBvhTriangleMeshShape own(&array, true, false);
    EXPECT_TRUE(SameBits(tm.Shape->getLocalAabbMin(), own.getLocalAabbMin())) << mesh->Name();
    EXPECT_TRUE(SameBits(tm.Shape->getLocalAabbMax(), own.getLocalAabbMax())) << mesh->Name();
  }
}

TEST_F(StoredTreesTest, ADamagedOrForeignFileIsNeverTakenAndIsWrittenAgain) {
  const auto mesh = Sheet(40);
  const auto other = Sheet(40, 0.5f);  // the same size, other heights
  std::vector<int> expected;
  fs::path file;
  {
    ShapeCache cache;
    expected = Walk(*cache.Build(MeshGeometry(*mesh), Vec3(1.0f), false, "sheet").Triangles->Shape);
    ASSERT_EQ(Files().size(), 1u);
    file = Files().front();
  }
  fs::path otherFile;
  {
    ShapeCache cache;
    cache.Build(MeshGeometry(*other), Vec3(1.0f), false, "other");
    for (const fs::path& f : Files()) {
      if (f != file) otherFile = f;
    }
    ASSERT_FALSE(otherFile.empty());
  }
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string foreign;
  {
    std::ifstream in(otherFile, std::ios::binary);
    foreign.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct Damage {
    const char* What;
    std::function<std::string()> Bytes;
  };
  const std::vector<Damage> damages = {
      {"a byte changed in the tree", [&] {
         std::string b = good;
         b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40);
         return b;
       }},
      {"cut short", [&] { return good.substr(0, good.size() - 1000); }},
      {"empty", [] { return std::string(); }},
      {"another mesh's file under its name", [&] { return foreign; }},
  };
  for (const Damage& d : damages) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      const std::string bytes = d.Bytes();
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ShapeCache cache;
    const BuiltShape shape = cache.Build(MeshGeometry(*mesh), Vec3(1.0f), false, "sheet");
    ASSERT_TRUE(shape.Concave()) << d.What;
    EXPECT_EQ(cache.TreesRead(), 0) << d.What;
    EXPECT_EQ(Walk(*shape.Triangles->Shape), expected) << d.What;
    // Written again whole: the next run reads it.
    ShapeCache next;
    EXPECT_EQ(Walk(*next.Build(MeshGeometry(*mesh), Vec3(1.0f), false, "sheet").Triangles->Shape), expected) << d.What;
    EXPECT_EQ(next.TreesRead(), 1) << d.What;
  }
  // Only the user may read the files.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(StoredTreesTest, AFolderThatCannotBeMadeOnlyCostsTheKeeping) {
  // A file stands where the folder would go.
  std::ofstream(_root / "blocked") << "x";
  ShapeCache::SetTreeFolder(_root / "blocked" / "trees");
  const auto mesh = Sheet(40);
  for (int run = 0; run < 2; ++run) {
    ShapeCache cache;
    const BuiltShape shape = cache.Build(MeshGeometry(*mesh), Vec3(1.0f), false, "sheet");
    ASSERT_TRUE(shape.Concave());
    EXPECT_EQ(cache.TreesRead(), 0);
    EXPECT_FALSE(Walk(*shape.Triangles->Shape).empty());
  }
}

}  // namespace
}  // namespace tb::detail
