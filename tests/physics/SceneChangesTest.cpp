// How the physics world takes up the scene's changes without polling: every kind of change
// still reaches it (moves of the object or of an ancestor, activity, enabled flags, layers,
// destruction), a still creature of kinematic voxels costs nothing per step, pairs are
// followed only where somebody listens, and equal meshes share their Bullet shapes.

#include "PhysicsTestKit.h"

namespace tb::test {
namespace {

// A box collider under a parent, and a downward ray that finds it or not.
struct Probe {
  Vec3 Base;
  GameObject* Parent;
  GameObject* Child;
  BoxCollider* Collider;
};

TEST_F(PhysicsTest, EveryKindOfChangeReachesTheNextStep) {
  struct Case {
    const char* Name;
    std::function<void(Probe&)> Change;
    Vec3 RayAt;    // where the ray goes down after the change
    bool Hit;      // whether it finds the box there
  };
  const Vec3 home(0.0f, 0.0f, 0.0f);
  const Vec3 away(5.0f, 0.0f, 0.0f);
  const Case cases[] = {
      {"nothing", [](Probe&) {}, home, true},
      {"object moved", [&](Probe& p) { p.Child->GetTransform().SetPosition(p.Base + away); }, away, true},
      {"parent moved", [&](Probe& p) { p.Parent->GetTransform().SetPosition(p.Base + away); }, away, true},
      // The child's pose is stale (nobody read it) when its parent moves: both moves count.
      {"child then parent moved",
       [&](Probe& p) {
         p.Child->GetTransform().SetLocalPosition(Vec3(0.0f, 0.0f, 3.0f));
         p.Parent->GetTransform().SetPosition(p.Base + away);
       },
       away + Vec3(0.0f, 0.0f, 3.0f), true},
      {"parent then child moved",
       [&](Probe& p) {
         p.Parent->GetTransform().SetPosition(p.Base + away);
         p.Child->GetTransform().SetLocalPosition(Vec3(0.0f, 0.0f, 3.0f));
       },
       away + Vec3(0.0f, 0.0f, 3.0f), true},
      {"parent scaled", [&](Probe& p) { p.Parent->GetTransform().SetLocalScale(Vec3(8.0f)); }, Vec3(3.0f, 0.0f, 0.0f), true},
      {"parent deactivated", [](Probe& p) { p.Parent->SetActive(false); }, home, false},
      {"collider disabled", [](Probe& p) { p.Collider->SetEnabled(false); }, home, false},
      {"layer changed", [](Probe& p) { p.Child->SetLayer(5); }, home, false},  // the ray skips layer 5
      {"object destroyed", [&](Probe& p) { W().Destroy(*p.Child); }, home, false},
      {"re-parented under a moved object",
       [&](Probe& p) {
         GameObject& other = Object("Other", p.Base + Vec3(0.0f, 0.0f, -4.0f));
         p.Child->GetTransform().SetParent(&other.GetTransform(), false);
       },
       Vec3(0.0f, 0.0f, -4.0f), true},
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    // Each case in its own stretch of the world.
    x += 100.0f;
    const Vec3 base(x, 0.0f, 0.0f);
    Probe p;
    p.Base = base;
    p.Parent = &Object("Parent", base);
    p.Child = &Object("Child", base, &p.Parent->GetTransform());
    p.Collider = &Box(*p.Child, Vec3(1.0f));
    Step(2);
    c.Change(p);
    Step(1);
    LayerMask mask = LayerMask::All();
    mask.Value &= ~(1u << 5);
    const auto hit = Physics().Raycast(base + c.RayAt + Vec3(0.0f, 10.0f, 0.0f), Vec3(0, -1, 0), 20.0f, mask);
    EXPECT_EQ(hit.has_value(), c.Hit) << c.Name;
    if (hit && c.Hit) {
      EXPECT_NEAR(hit->Point.y, c.Name == std::string("parent scaled") ? 4.0f : 0.5f, 1e-3f) << c.Name;
    }
  }
}

TEST_F(PhysicsTest, ABodyTheStepMovedStillFollowsItsParentWhenCodeMovesTheParent) {
  // The step writes the body's pose; a later move of the parent must still reach the body.
  GameObject& rig = Object("Rig");
  GameObject& ball = Object("Ball", Vec3(0.0f, 0.0f, 0.0f), &rig.GetTransform());
  ball.AddComponent<SphereCollider>();
  Rigidbody& rb = Body(ball);
  rb.SetUseGravity(false);
  rb.SetVelocity(Vec3(0.0f, 1.0f, 0.0f));
  Step(5);
  const float y = rb.Position().y;
  EXPECT_GT(y, 0.05f);
  rig.GetTransform().SetPosition(Vec3(10.0f, 0.0f, 0.0f));
  Step(1);
  EXPECT_NEAR(rb.Position().x, 10.0f, 1e-3f);
  EXPECT_NEAR(ball.GetTransform().Position().x, 10.0f, 1e-3f);
}

TEST_F(PhysicsTest, AStillCreatureOfKinematicVoxelsCostsNothingPerStep) {
  // A creature's voxels: kinematic bodies sharing one cube mesh at one scale.
  auto cube = CubeMesh();
  GameObject& creature = Object("Creature");
  std::vector<GameObject*> voxels;
  for (int i = 0; i < 512; ++i) {
    GameObject& v = Object("Voxel", Vec3(static_cast<float>(i % 8), static_cast<float>(i / 64), static_cast<float>((i / 8) % 8)) * 0.3f,
                           &creature.GetTransform());
    v.GetTransform().SetLocalScale(Vec3(0.3f));
    v.AddComponent<MeshCollider>().SetMesh(cube.get());
    Body(v, true);
    voxels.push_back(&v);
  }
  Step(1);
  EXPECT_EQ(Physics().GetStats().Shapes, 1);  // one scaled shape over one tree for them all
  EXPECT_EQ(Physics().GetStats().TriangleTreesBuilt, 1);
  Step(3);
  const PhysicsWorld::Stats still = Physics().GetStats();
  EXPECT_EQ(still.Bodies, 512);
  EXPECT_EQ(still.AwakeBodies, 0);     // kinematic bodies that do not move sleep
  EXPECT_EQ(still.ObjectsTakenUp, 0);  // and nobody looks at them

  // One voxel moved by code: only it is taken up, it follows, wakes, and sleeps again.
  voxels[7]->GetTransform().SetPosition(Vec3(-3.0f, 0.0f, 0.0f));
  Step(1);
  EXPECT_EQ(Physics().GetStats().ObjectsTakenUp, 1);
  EXPECT_EQ(Physics().GetStats().AwakeBodies, 1);
  EXPECT_NEAR(voxels[7]->GetComponent<Rigidbody>()->Position().x, -3.0f, 1e-4f);
  Step(110);
  EXPECT_EQ(Physics().GetStats().AwakeBodies, 0);
  EXPECT_EQ(Physics().GetStats().ObjectsTakenUp, 0);
}

TEST_F(PhysicsTest, BlocksOfStillBoxesArrivingInBulkAreMetEverywhereAfterwards) {
  // Two blocks of 24 x 24 still voxels of 0.5, the second arriving a while after the first:
  // each arrival regrows the broadphase's still tree. Rays and falling boxes must then meet
  // every part of both, and a box must fall freely where there is none.
  auto cube = CubeMesh();
  auto block = [&](float x0) {
    GameObject& root = Object("Block", Vec3(x0, 0.0f, 0.0f));
    for (int i = 0; i < 24 * 24; ++i) {
      GameObject& v = Object("Voxel", Vec3(x0 + 0.5f * static_cast<float>(i % 24), 0.25f, 0.5f * static_cast<float>(i / 24)),
                             &root.GetTransform());
      v.GetTransform().SetLocalScale(Vec3(0.5f));
      v.AddComponent<MeshCollider>().SetMesh(cube.get());
      Body(v, true);
    }
  };
  block(0.0f);
  Step(5);
  block(20.0f);
  Step(5);

  for (int i = 0; i < 60; ++i) {
    const float x = (i % 2 == 0 ? 0.0f : 20.0f) + 0.37f * static_cast<float>(i % 31);
    const float z = 0.19f * static_cast<float>((i * 7) % 61);
    const auto hit = Physics().Raycast(Vec3(x, 5.0f, z), Vec3(0.0f, -1.0f, 0.0f), 10.0f, LayerMask::All());
    ASSERT_TRUE(hit.has_value()) << "ray " << i << " at " << x << ", " << z << " passed through";
    EXPECT_NEAR(hit->Point.y, 0.5f, 1e-3f) << "ray " << i;
  }
  std::vector<GameObject*> dropped;
  for (int i = 0; i < 24; ++i) {
    GameObject& b = Object("Dropped", Vec3((i % 3 == 0 ? 0.0f : 20.0f) + 0.45f * static_cast<float>(i % 23) + 0.1f, 2.0f,
                                          0.47f * static_cast<float>((i * 5) % 23) + 0.1f));
    Box(b, Vec3(0.2f));
    Body(b);
    dropped.push_back(&b);
  }
  GameObject& between = Object("Between", Vec3(16.0f, 2.0f, 5.0f));
  Box(between, Vec3(0.2f));
  Body(between);
  Step(100);
  for (GameObject* b : dropped) EXPECT_NEAR(b->GetTransform().Position().y, 0.6f, 0.05f) << "a box fell into a block";
  EXPECT_LT(between.GetTransform().Position().y, -10.0f) << "a box between the blocks met something";
}

TEST_F(PhysicsTest, PairsAreFollowedOnlyWhileSomebodyListens) {
  Floor();
  GameObject& crate = Object("Crate", Vec3(0.0f, 0.5f, 0.0f));
  Box(crate);
  Body(crate);
  Step(10);
  EXPECT_EQ(Physics().GetStats().TouchingPairs, 0);  // touching, but nobody listens
  // A listener added while they touch hears the contact begin.
  EventRecorder& recorder = Recorder(crate);
  Step(1);
  EXPECT_EQ(Physics().GetStats().TouchingPairs, 1);
  EXPECT_EQ(recorder.Sequence(), (std::vector<std::string>{"ContactEnter"}));
  Step(2);
  EXPECT_EQ(recorder.Sequence(), (std::vector<std::string>{"ContactEnter", "ContactStay*"}));
  // A listener on the floor's side counts as well once the crate's has gone (it goes at the
  // end of the frame that follows).
  W().Destroy(recorder);
  Step(2);
  EXPECT_EQ(Physics().GetStats().TouchingPairs, 0);
  EventRecorder& floorRecorder = Recorder(*W().Find("Floor"));
  Step(1);
  EXPECT_EQ(floorRecorder.Sequence(), (std::vector<std::string>{"ContactEnter"}));
}

TEST_F(PhysicsTest, CopiesOfAMeshShareOneTreeEvenAfterTheirCollidersGo) {
  // Each copy of a level sweeps its own tube: equal triangles in another mesh asset.
  auto first = QuadMesh("Tube A", 4.0f);
  auto second = QuadMesh("Tube B", 4.0f);
  auto other = QuadMesh("Wide", 6.0f);
  GameObject& a = Object("A", Vec3(0.0f, 0.0f, 0.0f));
  a.AddComponent<MeshCollider>().SetMesh(first.get());
  GameObject& b = Object("B", Vec3(20.0f, 0.0f, 0.0f));
  b.AddComponent<MeshCollider>().SetMesh(second.get());
  Step(1);
  EXPECT_EQ(Physics().GetStats().TriangleTreesBuilt, 1);
  EXPECT_EQ(Physics().GetStats().Shapes, 1);
  // Each copy still reports its own hits.
  const auto hit = Physics().Raycast(Vec3(21.0f, 5.0f, 1.0f), Vec3(0, -1, 0), 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Object, &b);
  EXPECT_NEAR(hit->TextureCoord.x, 0.75f, 1e-4f);

  // The level played again: the old copies go, a new one finds the tree built.
  W().Destroy(a);
  W().Destroy(b);
  Step(2);
  auto third = QuadMesh("Tube C", 4.0f);
  Object("C").AddComponent<MeshCollider>().SetMesh(third.get());
  Step(1);
  EXPECT_EQ(Physics().GetStats().TriangleTreesBuilt, 1);
  // Other triangles make their own tree.
  Object("D", Vec3(50.0f, 0.0f, 0.0f)).AddComponent<MeshCollider>().SetMesh(other.get());
  Step(1);
  EXPECT_EQ(Physics().GetStats().TriangleTreesBuilt, 2);
  // An edited mesh is built afresh, and the copies built before keep their own.
  third->Positions[0].y = 1.0f;
  third->Touch();
  W().Find("C")->GetComponent<MeshCollider>()->SetMesh(third.get());
  Step(1);
  EXPECT_EQ(Physics().GetStats().TriangleTreesBuilt, 3);
}

}  // namespace
}  // namespace tb::test
