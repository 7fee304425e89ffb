/*
 * Checks that a SplineMesh sweeps a tube along a spline into the MeshFilter on its object, and
 * does so again only when something that shapes the tube has changed. Changes are made first and
 * world.Frame then lets the component notice them; Build does the work at once. A rebuild shows as
 * a different mesh pointer in the filter, and the distance of the vertices from the spline shows
 * whether the new shape is right.
 */
#include "engine/World.h"
#include "render/MeshFilter.h"
#include "render/SplineMesh.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Gives each test one object that holds the spline, the filter and the tube. It stands at x 100,
// not at the origin, so that a mix-up of local and world space shows as a large distance.
class MeshSplineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameObject& o = world.CreateObject("Track");
    o.GetTransform().SetPosition(Vec3(100, 0, 0));
    // The points, radius and segments are set inside the batch, and the tests expect a finished
    // tube of radius 2 as soon as it ends, before any frame has run.
    world.BeginCreationBatch();
    spline = &o.AddComponent<SplineComponent>();
    spline->SetPoints({{{0, 0, 0}}, {{0, 0, 10}}, {{5, 0, 20}}});
    filter = &o.AddComponent<MeshFilter>();
    mesh = &o.AddComponent<SplineMesh>();
    mesh->Radius = 2.0f;
    mesh->Segments = 16;
    world.EndCreationBatch();
  }
  // Largest distance of a vertex (in world space) from the spline's nearest point.
  float FarthestFromCentre() const {
    float worst = 0.0f;
    for (const Vec3& p : filter->GetMesh()->Positions) {
      // Mesh positions are in the object's own space while Project works in world space, so each
      // vertex is transformed first. A mesh with no vertices would give 0, which the radius checks
      // reject.
      const Vec3 w = spline->GetTransform().TransformPoint(p);
      worst = std::max(worst, glm::distance(w, spline->Project(w).Position));
    }
    return worst;
  }
  World world;
  SplineComponent* spline = nullptr;
  MeshFilter* filter = nullptr;
  SplineMesh* mesh = nullptr;
};

TEST_F(MeshSplineTest, TubeIsBuiltRoundItsSplineOnCreationAndRebuiltWhenItChanges) {
  ASSERT_NE(filter->GetMesh(), nullptr);
  EXPECT_NEAR(FarthestFromCentre(), 2.0f, 0.02f);
  const uint64_t before = filter->GetMesh()->Version();
  const MeshData* first = filter->GetMesh();
  world.Frame(0.02f);
  EXPECT_EQ(filter->GetMesh(), first) << "nothing changed: no rebuild";
  // The version would reveal a mesh refilled in place, which the pointer alone would miss.
  EXPECT_EQ(filter->GetMesh()->Version(), before);

  spline->SetPoints({{{0, 0, 0}}, {{0, 0, 30}}});
  mesh->Radius = 3.0f;
  world.Frame(0.02f);
  EXPECT_NE(filter->GetMesh(), first);
  EXPECT_NEAR(FarthestFromCentre(), 3.0f, 0.02f);
  EXPECT_NEAR(filter->GetMesh()->ComputeBounds().Size().z, 30.0f, 0.01f);
}

TEST_F(MeshSplineTest, RebuiltWhenEitherObjectMovesOrTheSplineIsSwappedNotWhenSetAgainAsItWas) {
  const MeshData* first = filter->GetMesh();
  // Set again to what they were: the counters move, the mesh stays.
  spline->SetPoints(std::vector<SplineComponent::ControlPoint>(spline->Points));
  spline->GetTransform().SetPosition(Vec3(100, 0, 0));
  world.Frame(0.02f);
  EXPECT_EQ(filter->GetMesh(), first);

  spline->GetTransform().SetPosition(Vec3(100, 5, 0));
  world.Frame(0.02f);
  const MeshData* moved = filter->GetMesh();
  EXPECT_NE(moved, first) << "the tube object moved";
  EXPECT_NEAR(FarthestFromCentre(), 2.0f, 0.02f);

  GameObject& other = world.CreateObject("Other");
  SplineComponent& longer = other.AddComponent<SplineComponent>();
  longer.SetPoints({{{0, 0, 0}}, {{0, 0, 50}}});
  // An explicit handle takes precedence over the spline on the mesh's own object, which is still
  // there.
  mesh->Spline = Handle<SplineComponent>(&longer);
  world.Frame(0.02f);
  EXPECT_NE(filter->GetMesh(), moved) << "swept along the other spline";
  EXPECT_NEAR(filter->GetMesh()->ComputeBounds().Size().z, 50.0f, 0.01f);
  const MeshData* swapped = filter->GetMesh();

  // The mesh is stored relative to its own object, so moving only the spline's object changes
  // where the tube must lie in it.
  other.GetTransform().SetPosition(Vec3(0, 0, 10));
  world.Frame(0.02f);
  EXPECT_NE(filter->GetMesh(), swapped) << "the spline's object moved";
}

TEST_F(MeshSplineTest, OpenTrackCoversItsArcAndNeedsASplineAndAFilter) {
  mesh->FromAngle = -90.0f;
  mesh->ToAngle = 90.0f;
  // Build is called directly, so the new angles take effect without a frame.
  ASSERT_TRUE(mesh->Build());
  // The floor half of the tube: nothing above the centre line.
  for (const Vec3& p : filter->GetMesh()->Positions) EXPECT_LE(p.y, 1e-4f);

  GameObject& lone = world.CreateObject("Lone");
  lone.AddComponent<MeshFilter>();
  // This object has a filter but neither a spline of its own nor a handle to one; the next has the
  // handle but no filter. Build reports each with false.
  EXPECT_FALSE(lone.AddComponent<SplineMesh>().Build()) << "no spline to sweep along";
  GameObject& noFilter = world.CreateObject("NoFilter");
  auto& other = noFilter.AddComponent<SplineMesh>();
  other.Spline = Handle<SplineComponent>(spline);
  EXPECT_FALSE(other.Build());
}

}  // namespace
}  // namespace tb
