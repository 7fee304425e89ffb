// Combining cubes into chunks: who joins a chunk, in which order chunks start, what a chunk
// carries, and that combining again gives the same chunks.

#include "engine/World.h"
#include "game/GameTestSupport.h"
#include "game/voxel/CubeCombiner.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"
#include "render/Material.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "VecExpect.h"

#include <gtest/gtest.h>

#include <set>

namespace tb {
namespace {

// Builds 27 touching cubes whose world centres lie at 0, 1 and 2 on each axis, so the tests can
// work out chunk members from distances alone. The combiner sits on an object of its own, apart
// from the cubes, so its children are just the chunks.
class CubeCombinerTest : public test::GameTest {
 protected:
  CubeCombinerTest() {
    test::RegisterGameContentTypes();
    cube = MeshBuilder::Cube("CombinerCube", 0.5f);
    material = std::make_shared<Material>("CombinerRed", Color(1, 0, 0));
    // A 3 x 3 x 3 grid of cubes of edge 0.5 under a parent scaled by 2: one metre apart.
    GameObject& parent = world.CreateObject("Model");
    parent.GetTransform().SetLocalScale(Vec3(2.0f));
    // The nesting order matters: x, y and z all end at 2, so the last cube created is the corner
    // at (2, 2, 2), where the first chunk is expected to start.
    for (int y = 0; y < 3; ++y) {
      for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 3; ++x) {
          GameObject& c = world.CreateObject("Cube", &parent.GetTransform());
          // Local steps of 0.5 under the parent's scale of 2 give world steps of 1, equal to the
          // scaled cube edge, so neighbours share a face.
          c.GetTransform().SetLocalPosition(Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) * 0.5f);
          c.AddComponent<MeshFilter>().SetSharedMesh(cube.get());
          c.AddComponent<MeshRenderer>().SetSharedMaterial(material.get());
        }
      }
    }
    GameObject& chunks = world.CreateObject("Chunks");
    combiner = &chunks.AddComponent<CubeCombiner>();
    combiner->CubeParent = Handle<Transform>(&parent.GetTransform());
  }

  // Lists the box centres of each chunk in child order, with the start cube first. It reads
  // colliders, so with AddCollider off each list would be empty. Chunks sit at the origin, which
  // lets the centres be compared with world positions.
  std::vector<std::vector<Vec3>> ChunkCentres() const {
    std::vector<std::vector<Vec3>> out;
    for (Transform* chunk : combiner->GetTransform().Children()) {
      std::vector<Vec3> centres;
      for (BoxCollider* b : chunk->GetGameObject().GetComponents<BoxCollider>()) centres.push_back(b->Center());
      out.push_back(centres);
    }
    return out;
  }

  World world;
  std::shared_ptr<MeshData> cube;
  std::shared_ptr<Material> material;
  CubeCombiner* combiner = nullptr;
};

TEST_F(CubeCombinerTest, AChunkTakesItsStartCubeAndAtMostItsSixFaceNeighbours) {
  combiner->Combine();
  EXPECT_TRUE(combiner->PendingMeshes().empty());
  size_t cubes = 0;
  for (Transform* t : combiner->GetTransform().Children()) {
    const GameObject& chunk = t->GetGameObject();
    EXPECT_EQ(chunk.Name(), "Chunk");
    const auto boxes = chunk.GetComponents<BoxCollider>();
    ASSERT_GE(boxes.size(), 1u);
    // Seven is the start cube plus one neighbour on each of its six faces.
    EXPECT_LE(boxes.size(), 7u);
    cubes += boxes.size();
    for (BoxCollider* b : boxes) {
      ExpectVecNear(b->Size(), Vec3(0.333f), 1e-6f);
      // Every member is a face neighbour of the start cube (the first collider) or the start.
      const float d = glm::distance(b->Center(), boxes.front()->Center());
      // The start cube measures 0 from itself and a face neighbour 1. A cube across an edge would
      // measure about 1.41 and fail.
      EXPECT_TRUE(d < 1e-4f || std::abs(d - 1.0f) < 1e-4f) << d;
    }
    const MeshData* mesh = chunk.GetComponent<MeshFilter>()->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Vertices are appended without merging, even where two cubes touch, so the count divides
    // exactly by the number of members.
    EXPECT_EQ(mesh->Positions.size(), cube->Positions.size() * boxes.size()) << "one cube's mesh per member";
    EXPECT_EQ(chunk.GetComponent<MeshRenderer>()->GetSharedMaterial(), material.get());
    ExpectVecNear(chunk.GetTransform().Position(), Vec3(0.0f), 1e-6f);
  }
  // A cube left out would lower this sum, and one taken by two chunks would raise it.
  EXPECT_EQ(cubes, 27u) << "every cube lands in exactly one chunk";
  // The first chunk starts at the last cube found: the far corner, with its three neighbours.
  const auto centres = ChunkCentres();
  ExpectVecNear(centres.front().front(), Vec3(2, 2, 2), 1e-5f);
  // The corner itself plus (1, 2, 2), (2, 1, 2) and (2, 2, 1); its other three faces look out of
  // the grid.
  EXPECT_EQ(centres.front().size(), 4u);
  // The combined mesh shows each cube where it stood: the corner chunk reaches 2.5.
  const Bounds b = combiner->GetTransform().GetChild(0).GetGameObject().GetComponent<MeshFilter>()->GetMesh()->ComputeBounds();
  // Centre 2 plus half the world edge of 1. If the parent's scale were not carried into the
  // vertices, the corner would reach only 1 + 0.25 = 1.25.
  ExpectVecNear(b.Max(), Vec3(2.5f), 1e-5f);
}

// The second pass has to replace the first pass's chunks and find the source cubes again in the
// same order, since both chunk order and member order are compared.
TEST_F(CubeCombinerTest, CombiningTwiceGivesTheSameChunks) {
  combiner->Combine();
  const auto first = ChunkCentres();
  combiner->Combine();
  const auto second = ChunkCentres();
  // Stops the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(first.size(), second.size()) << "the earlier chunks are gone";
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].size(), second[i].size());
    for (size_t j = 0; j < first[i].size(); ++j) ExpectVecNear(first[i][j], second[i][j], 1e-6f);
  }
}

// Runs the upkeep calls in sequence on one set of chunks, each stage building on the last. No
// frame is stepped in between, so every change has to be visible as soon as its call returns.
TEST_F(CubeCombinerTest, ChunkUpkeepMaterialsCollidersAndRemoval) {
  combiner->Combine();
  const int chunks = combiner->GetTransform().ChildCount();
  auto blue = std::make_shared<Material>("CombinerBlue", Color(0, 0, 1));
  combiner->CombinedMaterial = Handle<Material>(blue.get());
  // CombinedMaterial is set first because this call hands it to the existing chunks. In the first
  // test the field is left unset and chunks carry the cubes' own material.
  combiner->SetMaterial();
  combiner->ColliderSize = 0.5f;
  combiner->ResizeColliders();
  combiner->AddMeshColliders();
  for (Transform* t : combiner->GetTransform().Children()) {
    const GameObject& chunk = t->GetGameObject();
    EXPECT_EQ(chunk.GetComponent<MeshRenderer>()->GetSharedMaterial(), blue.get());
    const auto* mc = chunk.GetComponent<MeshCollider>();
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->Mesh().Get(), chunk.GetComponent<MeshFilter>()->GetMesh());
    EXPECT_FALSE(mc->Convex());
    for (BoxCollider* b : chunk.GetComponents<BoxCollider>()) {
      // Adding mesh colliders switches the boxes off but keeps them, so their new size can still
      // be read here.
      EXPECT_FALSE(b->Enabled());
      ExpectVecNear(b->Size(), Vec3(0.5f), 1e-6f);
    }
  }
  combiner->RemoveBoxColliders();
  for (Transform* t : combiner->GetTransform().Children()) {
    EXPECT_TRUE(t->GetGameObject().GetComponents<BoxCollider>().empty());
    EXPECT_NE(t->GetGameObject().GetComponent<MeshCollider>(), nullptr);
  }
  combiner->RemoveAllColliders();
  for (Transform* t : combiner->GetTransform().Children()) EXPECT_EQ(t->GetGameObject().GetComponent<MeshCollider>(), nullptr);
  // Only components were removed so far; the chunk objects themselves stay until RemoveChunks.
  EXPECT_EQ(combiner->GetTransform().ChildCount(), chunks);
  combiner->RemoveChunks();
  EXPECT_EQ(combiner->GetTransform().ChildCount(), 0);
}

TEST_F(CubeCombinerTest, WithoutCollidersAndWithAWiderReachChunksGrow) {
  combiner->AddCollider = false;
  // The reach is measured in cube edges: 1.5 takes in neighbours across an edge (1.41) but not
  // those across a corner, at about 1.73.
  combiner->CombinerRadiusMultiplication = 1.5f;  // past the diagonals of a face (1.41 edges)
  combiner->Combine();
  const GameObject& first = combiner->GetTransform().GetChild(0).GetGameObject();
  // With no boxes to count, membership is read from the mesh instead: 1 + 3 + 3 = 7 cubes' worth
  // of vertices.
  EXPECT_TRUE(first.GetComponents<BoxCollider>().empty());
  // The corner and its 3 face and 3 edge neighbours.
  EXPECT_EQ(first.GetComponent<MeshFilter>()->GetMesh()->Positions.size(), cube->Positions.size() * 7);
}

}  // namespace
}  // namespace tb
