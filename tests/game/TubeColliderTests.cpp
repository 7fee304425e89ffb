// The tube swept along a track is also what fallen riders land in: its mesh collider takes
// the swept mesh, and keeps a mesh that content gave it.

#include "engine/MeshData.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "physics/MeshCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/SplineMesh.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Plain pointers to components the world owns, valid only as long as that world and its tube
// object live.
struct Tube {
  SplineComponent* Spline = nullptr;
  MeshFilter* Filter = nullptr;
  MeshCollider* Collider = nullptr;
};

// The batch holds back waking until the points, radius and facing are set, so the sweep is built
// from the final values. The collider has its mesh as soon as this returns, with no frame needed.
Tube MakeTube(World& world) {
  GameObject& o = world.CreateObject("Tube");
  Tube t;
  world.BeginCreationBatch();
  t.Spline = &o.AddComponent<SplineComponent>();
  t.Spline->SetPoints({{{0, 0, 0}}, {{0, 0, 20}}, {{0, 0, 40}}});
  t.Filter = &o.AddComponent<MeshFilter>();
  t.Collider = &o.AddComponent<MeshCollider>();
  SplineMesh& sweep = o.AddComponent<SplineMesh>();
  sweep.Radius = 4.0f;
  sweep.Segments = 24;
  // Turns the surface towards the axis, the side a body inside the tube touches.
  sweep.FacesInward = true;
  world.EndCreationBatch();
  return t;
}

TEST(TubeColliderTest, ABallDroppedInsideTheSweptTubeRestsOnItsFloor) {
  World world;
  world.Service<PhysicsWorld>();
  Tube tube = MakeTube(world);
  ASSERT_NE(tube.Collider->Mesh().Get(), nullptr);
  EXPECT_EQ(tube.Collider->Mesh().Get(), tube.Filter->GetMesh());

  GameObject& ball = world.CreateObject("Ball");
  ball.GetTransform().SetPosition(Vec3(0, 0, 20));
  ball.AddComponent<SphereCollider>().SetRadius(0.5f);
  ball.AddComponent<Rigidbody>();
  for (int i = 0; i < 150; ++i) world.Frame(0.02f);
  // The axis lies at y = 0, so the floor is at -4 and the centre of a ball of radius 0.5 rests at
  // -3.5. With 24 flat segments the middle of a facet lies about 0.03 nearer the axis, well within
  // the tolerance.
  EXPECT_NEAR(ball.GetTransform().Position().y, -4.0f + 0.5f, 0.15f) << "landed on the floor, not through it";
}

TEST(TubeColliderTest, AMeshGivenByContentIsKeptAndARebuiltTubeIsTaken) {
  World world;
  world.Service<PhysicsWorld>();
  Tube tube = MakeTube(world);
  MeshData* firstSweep = tube.Filter->GetMesh();

  // Rebuilt: the collider follows the new sweep.
  tube.Spline->SetPoints({{{0, 0, 0}}, {{0, 0, 60}}});
  world.Frame(0.02f);
  // Only the addresses are compared; the first mesh may be gone by now, so firstSweep must not be
  // dereferenced.
  ASSERT_NE(tube.Filter->GetMesh(), firstSweep);
  EXPECT_EQ(tube.Collider->Mesh().Get(), tube.Filter->GetMesh());

  // An authored mesh wins over the builder's.
  std::shared_ptr<MeshData> own = MeshBuilder::Cube();
  GameObject& other = world.CreateObject("Authored");
  world.BeginCreationBatch();
  other.AddComponent<SplineComponent>().SetPoints({{{0, 0, 0}}, {{0, 0, 5}}});
  other.AddComponent<MeshFilter>();
  MeshCollider& authored = other.AddComponent<MeshCollider>();
  // Set before the batch ends, so the collider already has a mesh when the sweep is built and has
  // to keep it.
  authored.SetMesh(own.get());
  other.AddComponent<SplineMesh>();
  world.EndCreationBatch();
  EXPECT_EQ(authored.Mesh().Get(), own.get());
}

}  // namespace
}  // namespace tb
