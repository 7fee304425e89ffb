// Mesh colliders: texture coordinates of ray hits, freed voxels that collide as hulls, and
// small fast cubes that stay on a thin triangle-mesh track.

#include "PhysicsTestKit.h"

#include "engine/Random.h"

namespace tb::test {
namespace {

TEST_F(PhysicsTest, RayHitOnATexturedMeshGivesTheTextureCoordinateThere) {
  // A 2-wide quad (u along x, v along z) scaled by 2 at height 1: it spans -2..2.
  auto quad = QuadMesh("Quad", 2.0f);
  GameObject& ground = Object("Ground", Vec3(0.0f, 1.0f, 0.0f));
  ground.GetTransform().SetLocalScale(Vec3(2.0f));
  ground.AddComponent<MeshCollider>().SetMesh(quad.get());

  // A voxel as the creature has them: a kinematic body with a cube mesh collider.
  auto cube = CubeMesh();
  GameObject& voxel = Object("Voxel", Vec3(10.0f, 0.0f, 0.0f));
  voxel.GetTransform().SetRotation(Euler(0.0f, 90.0f, 0.0f));
  voxel.AddComponent<MeshCollider>().SetMesh(cube.get());
  Body(voxel, true);

  struct Case {
    Vec3 Origin, Direction;
    GameObject* Expected;
    Vec2 Uv;
  };
  const Case cases[] = {
      {{1.0f, 5.0f, -1.0f}, {0, -1, 0}, &ground, {0.75f, 0.25f}},
      {{-2.0f + 0.4f, 5.0f, 2.0f - 0.2f}, {0, -1, 0}, &ground, {0.1f, 0.95f}},
      {{0.0f, 5.0f, 0.0f}, {0, -1, 0}, &ground, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    const auto hit = Physics().Raycast(c.Origin, c.Direction, 20.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Object, c.Expected);
    EXPECT_NEAR(hit->TextureCoord.x, c.Uv.x, 1e-4f);
    EXPECT_NEAR(hit->TextureCoord.y, c.Uv.y, 1e-4f);
    EXPECT_GE(hit->TriangleIndex, 0);
  }

  // The impact's ray on a voxel: from outside, back along the contact normal. The voxel's
  // top face maps its whole square; its centre is (0.5, 0.5) whatever the face's layout.
  const auto top = Physics().Raycast(Vec3(10.0f, 3.0f, 0.0f), Vec3(0, -1, 0), 5.0f);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->Object, &voxel);
  EXPECT_NEAR(top->Point.y, 0.5f, 1e-4f);
  EXPECT_NEAR(top->TextureCoord.x, 0.5f, 1e-4f);
  EXPECT_NEAR(top->TextureCoord.y, 0.5f, 1e-4f);
  // A corner of the top face reads a corner of the texture.
  const auto corner = Physics().Raycast(Vec3(10.49f, 3.0f, 0.49f), Vec3(0, -1, 0), 5.0f);
  ASSERT_TRUE(corner);
  EXPECT_NEAR(std::fabs(corner->TextureCoord.x - 0.5f), 0.49f, 1e-3f);
  EXPECT_NEAR(std::fabs(corner->TextureCoord.y - 0.5f), 0.49f, 1e-3f);

  // Rays do not hit the back of a mesh: from below, the quad is not there.
  EXPECT_FALSE(Physics().Raycast(Vec3(0.5f, -3.0f, 0.5f), Vec3(0, 1, 0), 20.0f));
}

TEST_F(PhysicsTest, FreedVoxelCollidesAsAConvexMesh) {
  Floor();
  auto cube = CubeMesh();
  GameObject& voxel = Object("Voxel", Vec3(0.0f, 3.0f, 0.0f));
  voxel.GetTransform().SetLocalScale(Vec3(0.5f));
  MeshCollider& mesh = voxel.AddComponent<MeshCollider>();
  mesh.SetMesh(cube.get());
  Rigidbody& rb = Body(voxel, true, 0.1f);
  EventRecorder& events = Recorder(voxel);
  Step(10);
  EXPECT_FLOAT_EQ(voxel.GetTransform().Position().y, 3.0f) << "kinematic: it waits";

  mesh.SetConvex(true);
  rb.SetIsKinematic(false);
  rb.AddExplosionForce(1.0f, voxel.GetTransform().Position(), 1.0f, 1.0f, ForceMode::Impulse);
  rb.AddTorque(Vec3(0.3f, 0.2f, 0.1f), ForceMode::Impulse);
  Step(200);
  EXPECT_GE(events.Count("ContactEnter"), 1);
  const float y = voxel.GetTransform().Position().y;
  EXPECT_GT(y, 0.2f) << "rests on the floor, not in it";
  EXPECT_LT(y, 0.45f);
}

TEST_F(PhysicsTest, TriangleMeshOnASimulatedBodyCollidesAsItsHullWithOneErrorLine) {
  Floor();
  auto cube = CubeMesh();
  LogCapture log;
  GameObject& rock = Object("Rock", Vec3(0.0f, 2.0f, 0.0f));
  rock.AddComponent<MeshCollider>().SetMesh(cube.get());
  Body(rock);
  Step(100);
  EXPECT_NEAR(rock.GetTransform().Position().y, 0.5f, 0.05f);
  EXPECT_EQ(log.Count("MeshCollider on Rock: a simulated body needs a convex mesh; its convex hull is used"), 1);
}

TEST_F(PhysicsTest, BrokenMeshDataIsReportedAndWhatIsSoundStillCollides) {
  auto quad = QuadMesh("Torn", 2.0f);
  quad->Indices.insert(quad->Indices.end(), {0, 1, 99});  // a triangle past the vertices
  auto empty = std::make_shared<MeshData>("Empty");
  LogCapture log;
  GameObject& ground = Object("Ground");
  ground.AddComponent<MeshCollider>().SetMesh(quad.get());
  GameObject& nothing = Object("Nothing", Vec3(10.0f, 0.0f, 0.0f));
  nothing.AddComponent<MeshCollider>().SetMesh(empty.get());
  nothing.AddComponent<MeshCollider>();  // no mesh at all: quietly no shape
  Step(2);
  EXPECT_TRUE(log.Contains("MeshCollider on Ground: mesh Torn has 1 triangles with indices outside its vertices; they are left out",
                           LogLevel::Error));
  EXPECT_TRUE(log.Contains("MeshCollider on Nothing: mesh Empty has no triangles to collide with", LogLevel::Error));
  const auto hit = Physics().Raycast(Vec3(0.2f, 3.0f, 0.3f), Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Object, &ground);
  EXPECT_FALSE(Physics().Raycast(Vec3(10.0f, 3.0f, 0.0f), Vec3(0, -1, 0), 10.0f));
}

// A thin trough of triangles, y = 0.15 x^2, facing up and in.
std::shared_ptr<MeshData> Trough(int cells) {
  auto mesh = std::make_shared<MeshData>("Trough");
  const float half = 5.0f;
  const auto n = static_cast<uint32_t>(cells);
  for (uint32_t j = 0; j <= n; ++j) {
    for (uint32_t i = 0; i <= n; ++i) {
      const float x = -half + 2.0f * half * static_cast<float>(i) / static_cast<float>(n);
      const float z = -half + 2.0f * half * static_cast<float>(j) / static_cast<float>(n);
      mesh->Positions.push_back({x, 0.15f * x * x, z});
    }
  }
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      // Counter-clockwise seen from above in the left-handed world: (c - a) x (b - a) up.
      mesh->Indices.insert(mesh->Indices.end(), {a, b, c, b, d, c});
    }
  }
  return mesh;
}

TEST_F(PhysicsTest, ABoxMeshCollidesAsABoxAndItsQueriesStillReadItsTriangles) {
  // A voxel: a cube mesh, scaled unevenly and turned, on a kinematic body.
  auto cube = CubeMesh();
  GameObject& voxel = Object("Voxel", Vec3(2.0f, 1.0f, 0.0f));
  voxel.GetTransform().SetRotation(Euler(0.0f, 30.0f, 0.0f));
  voxel.GetTransform().SetLocalScale(Vec3(0.3f, 0.6f, 0.3f));
  voxel.AddComponent<MeshCollider>().SetMesh(cube.get());
  Body(voxel, true);
  // A loose one of the same size: convex, simulated, far away.
  GameObject& loose = Object("Loose", Vec3(-20.0f, 5.0f, 0.0f));
  loose.GetTransform().SetLocalScale(Vec3(0.3f, 0.6f, 0.3f));
  MeshCollider& looseMesh = loose.AddComponent<MeshCollider>();
  looseMesh.SetMesh(cube.get());
  looseMesh.SetConvex(true);
  Body(loose).SetUseGravity(false);
  Step(1);
  // Both are the one box shape (a hull or a triangle tree would be a shape of its own).
  EXPECT_EQ(Physics().GetStats().Shapes, 1);

  auto onTopFace = [&](int triangle) {
    if (triangle < 0 || static_cast<size_t>(3 * triangle + 2) >= cube->Indices.size()) return false;
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(cube->Positions[cube->Indices[3 * triangle + k]].y - 0.5f) > 1e-5f) return false;
    }
    return true;
  };
  const auto top = Physics().Raycast(Vec3(2.0f, 5.0f, 0.0f), Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->Object, &voxel);
  EXPECT_NEAR(top->Point.y, 1.3f, 1e-4f);
  EXPECT_NEAR(top->Distance, 3.7f, 1e-4f);
  EXPECT_NEAR(top->Normal.y, 1.0f, 1e-4f);
  EXPECT_TRUE(onTopFace(top->TriangleIndex)) << top->TriangleIndex;
  EXPECT_NEAR(top->TextureCoord.x, 0.5f, 1e-4f);
  EXPECT_NEAR(top->TextureCoord.y, 0.5f, 1e-4f);
  // Near a corner of the top face (in the voxel's own turned frame), a corner of the texture.
  const Vec3 corner = voxel.GetTransform().TransformPoint(Vec3(0.45f, 0.5f, 0.45f));
  const auto near = Physics().Raycast(corner + Vec3(0.0f, 2.0f, 0.0f), Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(near);
  EXPECT_NEAR(std::fabs(near->TextureCoord.x - 0.5f), 0.45f, 1e-3f);
  EXPECT_NEAR(std::fabs(near->TextureCoord.y - 0.5f), 0.45f, 1e-3f);
  // A side face, hit square on through the voxel's turned frame.
  const Vec3 side = voxel.GetTransform().TransformDirection(Vec3(1.0f, 0.0f, 0.0f));
  const auto flank = Physics().Raycast(Vec3(2.0f, 1.0f, 0.0f) + side * 3.0f, -side, 10.0f);
  ASSERT_TRUE(flank);
  EXPECT_NEAR(flank->Distance, 3.0f - 0.15f, 1e-4f);
  EXPECT_NEAR(glm::dot(flank->Normal, side), 1.0f, 1e-4f);
  EXPECT_GE(flank->TriangleIndex, 0);
  // From inside, the mesh shows only the backs of its faces: nothing is hit, as on any mesh.
  EXPECT_FALSE(Physics().Raycast(Vec3(2.0f, 1.0f, 0.0f), Vec3(0, 1, 0), 10.0f));
  EXPECT_TRUE(Physics().RaycastAll(Vec3(2.0f, 1.0f, 0.0f), Vec3(0, 1, 0), 10.0f).empty());
  // A sphere cast onto the top face finds the top face's triangles too.
  const auto swept = Physics().SphereCast(Vec3(2.05f, 5.0f, 0.02f), 0.05f, Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(swept);
  EXPECT_EQ(swept->Object, &voxel);
  EXPECT_TRUE(onTopFace(swept->TriangleIndex)) << swept->TriangleIndex;
  EXPECT_NEAR(swept->TextureCoord.x, 0.5f, 0.2f);
  EXPECT_NEAR(swept->TextureCoord.y, 0.5f, 0.2f);
  // The loose one collides as a box, as before it reports no triangle.
  const auto hull = Physics().Raycast(Vec3(-20.0f, 9.0f, 0.0f), Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->Object, &loose);
  EXPECT_NEAR(hull->Point.y, 5.3f, 1e-3f);
  EXPECT_EQ(hull->TriangleIndex, -1);
}

TEST_F(PhysicsTest, LooseVoxelsThrownOntoStandingOnesComeToRestAndSleep) {
  Floor();
  auto cube = CubeMesh();
  // Standing voxels, kinematic, three by three; loose ones above them, set loose as an impact
  // does (convex, simulated, an explosion push and a random spin).
  for (int x = 0; x < 3; ++x) {
    for (int z = 0; z < 3; ++z) {
      GameObject& v = Object("Standing", Vec3(x * 0.3f, 0.15f, z * 0.3f));
      v.GetTransform().SetLocalScale(Vec3(0.3f));
      v.AddComponent<MeshCollider>().SetMesh(cube.get());
      Body(v, true);
    }
  }
  Random::SetSeed(11);
  std::vector<std::pair<MeshCollider*, Rigidbody*>> loose;
  for (int i = 0; i < 40; ++i) {
    GameObject& v = Object("Loose", Vec3((i % 4) * 0.3f, 0.45f + (i / 16) * 0.3f, ((i / 4) % 4) * 0.3f));
    v.GetTransform().SetLocalScale(Vec3(0.3f));
    MeshCollider& mesh = v.AddComponent<MeshCollider>();
    mesh.SetMesh(cube.get());
    loose.emplace_back(&mesh, &Body(v, true));
  }
  Step(5);
  for (auto& [mesh, rb] : loose) {
    mesh->SetConvex(true);
    rb->SetIsKinematic(false);
    rb->AddExplosionForce(2.0f * Random::Range(0.1f, 1.0f), Vec3(0.45f, 0.3f, 0.45f), 3.0f, 0.0f, ForceMode::Impulse);
    rb->AddTorque(Random::InsideUnitSphere() * 0.5f, ForceMode::Impulse);
  }
  Step(1);
  EXPECT_EQ(Physics().GetStats().AwakeBodies, 40);
  // Within 3.5 s of simulated time every loose voxel has settled and sleeps (small bodies of
  // boxes rest after 1 s still, and their rocking on their contacts does not keep them awake).
  Step(175);
  EXPECT_EQ(Physics().GetStats().AwakeBodies, 0);
  for (auto& [mesh, rb] : loose) {
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_GT(rb->Position().y, 0.1f) << "a voxel sank into the floor";
  }
}

TEST_F(PhysicsTest, PileOfSmallCubesStaysOnAThinTriangleMeshTrack) {
  auto trough = Trough(24);
  GameObject& track = Object("Track");
  track.AddComponent<MeshCollider>().SetMesh(trough.get());
  Random::SetSeed(7);
  std::vector<GameObject*> cubes;
  for (int i = 0; i < 150; ++i) {
    const Vec3 at = Random::InBox(Vec3(-2.0f, 2.0f, -2.0f), Vec3(2.0f, 8.0f, 2.0f));
    GameObject& cube = Object("Cube", at);
    Box(cube, Vec3(0.2f));
    Body(cube, false, 0.1f);
    cubes.push_back(&cube);
  }
  Step(250);
  int below = 0;
  for (GameObject* cube : cubes) {
    const Vec3 p = cube->GetTransform().Position();
    if (p.y < 0.15f * p.x * p.x - 0.05f) ++below;
  }
  EXPECT_EQ(below, 0) << "cubes sank through the track";
}

TEST_F(PhysicsTest, ShapeScaleSizesTheBuiltShapeAboutItsCentre) {
  // A box and a box-shaped mesh, each of edge 1 at scale 0.6, fall on the floor: each rests on
  // its shrunk shape, and its bounds say so; the object's centre stays where the shape's is.
  Floor();
  auto cube = CubeMesh();
  GameObject& box = Object("Box", Vec3(0.0f, 1.0f, 0.0f));
  Box(box, Vec3(1.0f), Vec3(0.0f, 0.25f, 0.0f)).SetShapeScale(0.6f);
  Body(box);
  GameObject& chip = Object("Chip", Vec3(3.0f, 1.0f, 0.0f));
  MeshCollider& mesh = chip.AddComponent<MeshCollider>();
  mesh.SetMesh(cube.get());
  mesh.SetConvex(true);
  mesh.SetShapeScale(0.6f);
  Body(chip);
  Step(100);
  EXPECT_NEAR(box.GetTransform().Position().y, 0.3f - 0.25f, 0.02f) << "the centre offset is not scaled";
  EXPECT_NEAR(chip.GetTransform().Position().y, 0.3f, 0.02f);
  EXPECT_NEAR(mesh.GetBounds().Extents.y, 0.3f, 1e-4f);
  EXPECT_NEAR(box.GetComponent<BoxCollider>()->GetBounds().Extents.y, 0.3f, 1e-4f);

  LogCapture log;
  for (float bad : {0.0f, -1.0f, std::nanf("")}) mesh.SetShapeScale(bad);
  EXPECT_EQ(mesh.ShapeScale(), 0.6f);
  EXPECT_TRUE(log.Contains("Collider on Chip: shape scale -1 refused (it must be a positive number)", LogLevel::Error));
  EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(PhysicsTest, ABoxShrunkALittleNoLongerTouchesTheBoxesItSitsFlushAgainst) {
  // A body in a row of still boxes that it touches face to face (as a voxel set loose in the
  // middle of a creature): at full size it is in contact with both, a little smaller with none.
  for (float scale : {1.0f, 0.9f}) {
    const float x = scale * 100.0f;  // the two rows far apart
    Box(Object("Left", Vec3(x - 1.0f, 5.0f, 0.0f)));
    Box(Object("Right", Vec3(x + 1.0f, 5.0f, 0.0f)));
    GameObject& middle = Object("Middle", Vec3(x, 5.0f, 0.0f));
    Box(middle).SetShapeScale(scale);
    Body(middle).SetUseGravity(false);
    EventRecorder& heard = Recorder(middle);
    Step(2);
    EXPECT_EQ(heard.Count("ContactEnter"), scale == 1.0f ? 2 : 0) << "scale " << scale;
  }
}

}  // namespace
}  // namespace tb::test
