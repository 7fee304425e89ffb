// Preparing a voxelized model's cubes as voxels: what each cube gets, what a second run
// changes, and which cubes are left alone.

#include "engine/World.h"
#include "game/GameTestSupport.h"
#include "game/voxel/PrepareVoxelObject.h"
#include "game/voxel/VoxelMarker.h"
#include "physics/BoxCollider.h"
#include "physics/Rigidbody.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Builds a small model and checks what preparing it does to its cubes. The fixture hangs four
// marked cubes under a part, which is the root's one direct child, and leaves the last cube
// without a renderer, so each test can tell cubes found by their marker from cubes that are also
// drawn. The tests set the switches on the component, run it, then read both the cubes and the
// counts it logs.
class PrepareVoxelObjectTest : public test::GameTest {
 protected:
  PrepareVoxelObjectTest() {
    test::RegisterGameContentTypes();
    root = &world.CreateObject("Model");
    // No cube is given a layer here; the first test expects this 8 on the prepared ones.
    root->SetLayer(8);
    GameObject& part = world.CreateObject("Part", &root->GetTransform());
    for (int i = 0; i < 4; ++i) {
      GameObject& cube = world.CreateObject("Cube", &part.GetTransform());
      cube.GetTransform().SetLocalPosition(Vec3(static_cast<float>(i), 0, 0));
      cube.AddComponent<MeshFilter>();
      if (i != 3) cube.AddComponent<MeshRenderer>();  // the last one has no renderer
      cube.AddComponent<VoxelMarker>();
      cubes.push_back(&cube);
    }
    prepare = &root->AddComponent<PrepareVoxelObject>();
  }

  World world;
  // These pointers don't own anything: the objects are created through the world and must not be
  // used after it is gone.
  GameObject* root = nullptr;
  std::vector<GameObject*> cubes;
  PrepareVoxelObject* prepare = nullptr;
};

TEST_F(PrepareVoxelObjectTest, CubesGetAKinematicBodyWithTheDefaultsAndASecondRunChangesNothing) {
  prepare->AddRigidBody = true;
  prepare->AddCollider = true;
  prepare->PrepareCubes();
  EXPECT_TRUE(log.Contains("CUBE COUNT: 3"));
  // Pass 0 looks at the result of the run above, pass 1 at the result of the run made at the end
  // of pass 0.
  for (int run = 0; run < 2; ++run) {
    for (int i = 0; i < 3; ++i) {
      const GameObject& cube = *cubes[static_cast<size_t>(i)];
      // Counting the bodies exposes a duplicate from a repeated run, which fetching a single
      // component would not show.
      ASSERT_EQ(cube.GetComponents<Rigidbody>().size(), 1u) << run;
      const Rigidbody& rb = *cube.GetComponent<Rigidbody>();
      EXPECT_TRUE(rb.IsKinematic());
      EXPECT_EQ(rb.Mass(), 1.0f);
      EXPECT_FLOAT_EQ(rb.Drag(), 0.1f);
      EXPECT_FLOAT_EQ(rb.AngularDrag(), 0.5f);
      EXPECT_EQ(cube.GetComponents<BoxCollider>().size(), 1u) << run;
      EXPECT_EQ(cube.Tag(), "Voxel");
      EXPECT_EQ(cube.Layer(), 8) << "the root's layer";
      const auto& r = *cube.GetComponent<MeshRenderer>();
      EXPECT_FALSE(r.CastShadows);
      EXPECT_FALSE(r.ReceiveShadows);
      EXPECT_EQ(r.MotionVectorMode, MotionVectors::ForceNoMotion);
    }
    // Without clearing, the count logged by the previous run would satisfy the next check.
    log.Clear();
    prepare->PrepareCubes();
    EXPECT_TRUE(log.Contains("CUBE COUNT: 3"));
  }
  // The cube without a renderer is neither counted nor touched.
  EXPECT_EQ(cubes[3]->GetComponent<Rigidbody>(), nullptr);
  EXPECT_EQ(cubes[3]->GetComponent<BoxCollider>(), nullptr);
  EXPECT_EQ(cubes[3]->Tag(), "Untagged");
}

TEST_F(PrepareVoxelObjectTest, WithoutBodiesTheCubesLoseTheirsAndNoneIsConfigured) {
  // The unusual mass marks these bodies, so the one on the last cube can be recognised afterwards
  // as unchanged.
  for (GameObject* c : cubes) c->AddComponent<Rigidbody>().SetMass(7.0f);
  prepare->PrepareCubes();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cubes[static_cast<size_t>(i)]->GetComponent<Rigidbody>(), nullptr);
  ASSERT_NE(cubes[3]->GetComponent<Rigidbody>(), nullptr) << "no renderer: left alone";
  EXPECT_EQ(cubes[3]->GetComponent<Rigidbody>()->Mass(), 7.0f);
  EXPECT_EQ(cubes[0]->GetComponent<BoxCollider>(), nullptr) << "no collider unless asked";
}

TEST_F(PrepareVoxelObjectTest, AddingAndRemovingBodiesReachesEveryCubeRendererOrNot) {
  // One of the four cubes already has a body, so only three are added below, while the removal
  // later counts all four.
  cubes[1]->AddComponent<Rigidbody>();
  prepare->Mass = 3.0f;
  prepare->AddRigidBodies();
  EXPECT_TRUE(log.Contains("Added rigidbodies: 3"));
  ASSERT_NE(cubes[3]->GetComponent<Rigidbody>(), nullptr) << "the cube without a renderer gets one too";
  EXPECT_EQ(cubes[3]->GetComponent<Rigidbody>()->Mass(), 3.0f);
  EXPECT_TRUE(cubes[3]->GetComponent<Rigidbody>()->IsKinematic());
  EXPECT_EQ(cubes[1]->GetComponents<Rigidbody>().size(), 1u);

  prepare->RemoveRigidBodies();
  EXPECT_TRUE(log.Contains("Removed rigidbodies: 4"));
  for (GameObject* c : cubes) EXPECT_EQ(c->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(PrepareVoxelObjectTest, TheCubesAreTheActiveMarkersOrTheRootsChildren) {
  // Four markers, less this inactive one and the one without a renderer, leave two.
  cubes[0]->SetActive(false);
  prepare->PrepareCubes();
  EXPECT_TRUE(log.Contains("CUBE COUNT: 2")) << "an inactive voxel's marker is not active";

  // The direct children: here the part, which has no renderer, so nothing is counted.
  log.Clear();
  prepare->PrepareAllChildrens = true;
  prepare->PrepareCubes();
  EXPECT_TRUE(log.Contains("CUBE COUNT: 0"));
  // With a renderer the part itself counts as a cube, which takes the count from 0 to 1; the cubes
  // below it are not direct children and stay out.
  root->GetTransform().GetChild(0).GetGameObject().AddComponent<MeshRenderer>();
  log.Clear();
  prepare->PrepareCubes();
  EXPECT_TRUE(log.Contains("CUBE COUNT: 1"));
  EXPECT_EQ(root->GetTransform().GetChild(0).GetGameObject().Tag(), "Voxel");
}

}  // namespace
}  // namespace tb
