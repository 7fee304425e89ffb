// The aim search's voxel grid answers as the physics world's sphere cast would: the same
// first voxel, at the same point, over hundreds of random sweeps at a turned, scaled creature
// with holes and hidden back voxels, before and after voxels are knocked off.

#include "game/GameTestSupport.h"
#include "game/voxel/VoxelCreatureFixture.h"

#include "engine/Random.h"
#include "game/voxel/VoxelGrid.h"
#include "physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tb::test {
namespace {

// The physics world stops a sweep up to a millimetre short of the contact; where the sphere
// meets an edge at a glancing angle that moves the touching point by a few centimetres.
constexpr float kPointTolerance = 0.05f;

struct GridCase {
  const char* Name;
  VoxelShape Shape;
  float Cell;
  float Scale;
};

class VoxelGridTest : public GameTest, public ::testing::WithParamInterface<GridCase> {
 protected:
  VoxelGridTest() {
    Random::SetSeed(1234);
    physics = &world.Service<PhysicsWorld>();
  }

  void Build(const GridCase& c) {
    CreatureLayout layout;
    layout.Size = {8, 6, 5};
    layout.Cell = c.Cell;
    layout.Shape = c.Shape;
    layout.Position = Vec3(3.0f, 1.0f, 12.0f);
    layout.Rotation = Euler(10.0f, 35.0f, -5.0f);
    layout.Scale = c.Scale;
    // Holes and dents, and a few hidden voxels at the back.
    layout.Keep = [](glm::ivec3 at) { return (at.x * 7 + at.y * 13 + at.z * 29) % 7 != 0; };
    layout.Back = [](glm::ivec3 at) { return at.z == 4 && at.x % 3 == 0; };
    creature = std::make_unique<VoxelCreature>(world, layout);
    physics->SyncTransforms();
    centre = creature->Root->GetTransform().TransformPoint(Vec3(3.5f, 2.5f, 2.0f) * c.Cell);
    extent = 4.0f * c.Cell * c.Scale;
  }

  struct Sweep {
    Vec3 Origin, Direction;
    float Radius, MaxDistance;
  };
  Sweep RandomSweep() const {
    const Vec3 aim = centre + Random::InsideUnitSphere() * extent * 1.3f;
    const Vec3 origin = centre + Random::OnUnitSphere() * extent * 3.0f;
    return {origin, aim - origin, Random::Range(0.05f, 0.9f) * creature->Target->GetTransform().LossyScale().x * 0.5f,
            Random::Range(0.5f, 1.6f) * extent * 3.0f};
  }

  /// How far the sphere's centre at `at` is from touching the voxel's box, in world units
  /// (negative inside); the voxel's own space decides, scale included.
  float Gap(const GameObject& voxel, Vec3 at, float radius, float cell) const {
    const Vec3 local = voxel.GetTransform().InverseTransformPoint(at);
    const Vec3 outside = glm::max(glm::abs(local) - Vec3(cell * 0.5f), Vec3(0.0f));
    return glm::length(outside) * voxel.GetTransform().LossyScale().x - radius;
  }

  struct Tally {
    int Hits = 0, Misses = 0, Ties = 0, Borderline = 0;
  };

  /// Casts `count` random sweeps both ways and checks that they agree.
  Tally Compare(int count, float cell) {
    Tally tally;
    for (int i = 0; i < count; ++i) {
      const Sweep s = RandomSweep();
      const auto expected = physics->SphereCast(s.Origin, s.Radius, s.Direction, s.MaxDistance, LayerMask::Of(kVoxelLayer));
      Vec3 point(0.0f);
      GameObject* voxel = nullptr;
      const bool hit = creature->Target->SphereCastVoxels(s.Origin, s.Direction, s.Radius, s.MaxDistance, point, voxel);
      const std::string where = ::testing::PrintToString(i);
      if (hit != expected.has_value()) {
        // A sphere that only just reaches a voxel at the end of its sweep, or only just grazes
        // one, may count either way within the physics world's own tolerance.
        const auto shorter = physics->SphereCast(s.Origin, s.Radius - 0.003f, s.Direction, s.MaxDistance - 0.02f,
                                                 LayerMask::Of(kVoxelLayer));
        const auto longer = physics->SphereCast(s.Origin, s.Radius + 0.003f, s.Direction, s.MaxDistance + 0.02f,
                                                LayerMask::Of(kVoxelLayer));
        EXPECT_NE(shorter.has_value(), longer.has_value()) << "sweep " << where << " found " << (hit ? "a voxel" : "nothing")
                                                           << ", physics did not";
        ++tally.Borderline;
        continue;
      }
      if (!hit) {
        ++tally.Misses;
        continue;
      }
      ++tally.Hits;
      if (voxel == nullptr) {
        ADD_FAILURE() << "a hit without a voxel, sweep " << where;
        continue;
      }
      const Vec3 at = s.Origin + glm::normalize(s.Direction) * expected->Distance;
      if (voxel == expected->Object) {
        EXPECT_LT(glm::length(point - expected->Point), kPointTolerance) << "sweep " << where;
      } else {
        // Two voxels touched at once (the sphere meets a seam or a hollow): both must be
        // touching where physics stopped the sphere.
        ++tally.Ties;
        EXPECT_LT(Gap(*voxel, at, s.Radius, cell), 0.01f) << "sweep " << where << " hit " << voxel->Name() << ", physics "
                                                          << expected->Object->Name() << " gap "
                                                          << Gap(*expected->Object, at, s.Radius, cell);
      }
      EXPECT_TRUE(creature->Target->GetVoxels().count(VoxelObjectComponent::GetId(voxel->GetTransform())))
          << "only attached voxels are aimed at";
    }
    return tally;
  }

  World world;
  PhysicsWorld* physics = nullptr;
  std::unique_ptr<VoxelCreature> creature;
  Vec3 centre{0.0f};
  float extent = 1.0f;
};

TEST_P(VoxelGridTest, AgreesWithThePhysicsSphereCast) {
  Build(GetParam());
  const Tally tally = Compare(400, GetParam().Cell);
  // Enough of both kinds for the comparison to mean something.
  EXPECT_GT(tally.Hits, 150);
  EXPECT_GT(tally.Misses, 20);
  EXPECT_LT(tally.Borderline, 5);
}

TEST_P(VoxelGridTest, AgreesAfterVoxelsAreKnockedOff) {
  Build(GetParam());
  // The front and a random third of the rest are knocked off and hidden, as an impact does.
  std::vector<GameObject*> gone = creature->Where([](glm::ivec3 at) { return at.z == 0 || (at.x * 5 + at.y * 3 + at.z) % 3 == 0; });
  for (GameObject* voxel : gone) {
    if (!creature->Target->GetVoxels().count(VoxelObjectComponent::GetId(voxel->GetTransform()))) continue;
    creature->Target->RemoveVoxel(*voxel, false);
    voxel->SetActive(false);
  }
  physics->SyncTransforms();
  const Tally tally = Compare(300, GetParam().Cell);
  EXPECT_GT(tally.Hits, 80);
}

TEST_P(VoxelGridTest, FindsNothingOnceTheCreatureFellApart) {
  Build(GetParam());
  auto& voxels = creature->Target->GetVoxels();
  while (creature->Target->GetHealth() > 20) {
    GameObject& voxel = *voxels.begin()->second;
    creature->Target->RemoveVoxel(voxel, false);
    voxel.SetActive(false);
  }
  creature->Target->RemoveVoxel(*voxels.begin()->second, true);
  ASSERT_TRUE(creature->Target->IsDestroyed());
  Vec3 point(0.0f);
  GameObject* voxel = nullptr;
  for (int i = 0; i < 50; ++i) {
    const Sweep s = RandomSweep();
    EXPECT_FALSE(creature->Target->SphereCastVoxels(s.Origin, s.Direction, s.Radius, s.MaxDistance, point, voxel));
  }
}

TEST_P(VoxelGridTest, TheBlastSearchNamesEveryVoxelInReach) {
  Build(GetParam());
  // A few knocked off first, so that the grid's holes count too.
  for (GameObject* voxel : creature->Where([](glm::ivec3 at) { return (at.x + at.y + at.z) % 4 == 0; })) {
    if (creature->Target->GetVoxels().count(VoxelObjectComponent::GetId(voxel->GetTransform()))) {
      creature->Target->RemoveVoxel(*voxel, false);
    }
  }
  const auto& attached = creature->Target->GetVoxels();
  std::vector<int> near;
  if (GetParam().Shape == VoxelShape::Box) {
    // Voxels without mesh colliders are left to the full walk (it reports each of them).
    EXPECT_FALSE(creature->Target->VoxelIdsNear(centre, extent, near));
    return;
  }
  int reached = 0;
  for (int i = 0; i < 200; ++i) {
    const Vec3 point = centre + Random::InsideUnitSphere() * extent * 1.5f;
    const float radius = Random::Range(0.1f, 1.2f) * extent;
    ASSERT_TRUE(creature->Target->VoxelIdsNear(point, radius, near));
    EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
    const std::set<int> named(near.begin(), near.end());
    for (const auto& [id, voxel] : attached) {
      const bool within = glm::distance(point, voxel->GetComponent<Collider>()->GetBounds().Center) < radius;
      reached += within;
      if (within) {
        EXPECT_TRUE(named.count(id)) << "voxel " << id << " in reach was not named, blast " << i;
      }
    }
    for (int id : near) EXPECT_TRUE(attached.count(id)) << "a voxel knocked off was named again";
  }
  EXPECT_GT(reached, 200);
}

TEST_P(VoxelGridTest, TellsWhereAStandingVoxelIsAsPhysicsDoes) {
  Build(GetParam());
  // Some knocked off and hidden, some hidden while still counted (as back voxels are).
  for (GameObject* voxel : creature->Where([](glm::ivec3 at) { return (at.x + 2 * at.y + at.z) % 5 == 0; })) {
    if (creature->Target->GetVoxels().count(VoxelObjectComponent::GetId(voxel->GetTransform()))) {
      creature->Target->RemoveVoxel(*voxel, false);
      voxel->SetActive(false);
    }
  }
  for (GameObject* voxel : creature->Where([](glm::ivec3 at) { return at == glm::ivec3(2, 3, 1) || at == glm::ivec3(5, 1, 2); })) {
    voxel->SetActive(false);
  }
  physics->SyncTransforms();
  VoxelGrid grid;
  ASSERT_TRUE(grid.Build(creature->Root->GetTransform(), creature->Target->GetVoxels()));
  const Mat4& rootToWorld = creature->Root->GetTransform().LocalToWorldMatrix();
  const float cell = GetParam().Cell;
  int solid = 0, empty = 0;
  for (int i = 0; i < 600; ++i) {
    // Anywhere in and around the block, never within a tenth of a cell of a face (the
    // physics shapes round their edges there).
    const glm::ivec3 at(Random::InBox(Vec3(-1.0f), Vec3(9.0f, 7.0f, 6.0f)));
    const Vec3 offset = Random::InBox(Vec3(-0.4f), Vec3(0.4f));
    const Vec3 point = creature->Root->GetTransform().TransformPoint((Vec3(at) + offset) * cell);
    const bool expected = !physics->OverlapSphere(point, 0.001f, LayerMask::Of(kVoxelLayer)).empty();
    EXPECT_EQ(grid.SolidAt(rootToWorld, point), expected) << "cell " << at.x << "," << at.y << "," << at.z;
    (expected ? solid : empty) += 1;
  }
  EXPECT_GT(solid, 100);
  EXPECT_GT(empty, 100);
}

INSTANTIATE_TEST_SUITE_P(Creatures, VoxelGridTest,
                         ::testing::Values(GridCase{"Boxes", VoxelShape::Box, 0.4f, 1.5f},
                                           GridCase{"SmallBoxes", VoxelShape::Box, 0.1f, 1.0f},
                                           GridCase{"Meshes", VoxelShape::Mesh, 0.3f, 1.0f},
                                           GridCase{"ScaledMeshes", VoxelShape::Mesh, 0.25f, 2.0f}),
                         [](const ::testing::TestParamInfo<GridCase>& param) { return std::string(param.param.Name); });

// --- Layouts the grid does not take ----------------------------------------------------------

class VoxelGridFallbackTest : public GameTest {
 protected:
  VoxelGridFallbackTest() {
    Random::SetSeed(99);
    physics = &world.Service<PhysicsWorld>();
  }
  World world;
  PhysicsWorld* physics = nullptr;
};

TEST_F(VoxelGridFallbackTest, AVoxelOffTheGridHandsTheSearchToPhysics) {
  CreatureLayout layout;
  layout.Size = {3, 3, 3};
  layout.Prepare = [](GameObject& root) {
    // One voxel turned by 45 degrees: the model is no longer on one grid.
    root.GetTransform().GetChild(1).GetChild(4).SetLocalEulerAngles(Vec3(0.0f, 45.0f, 0.0f));
  };
  VoxelCreature creature(world, layout);
  physics->SyncTransforms();
  EXPECT_TRUE(log.ContainsFragment("voxels are not on one grid"));
  for (int i = 0; i < 40; ++i) {
    const Vec3 origin = Vec3(1.0f) + Random::OnUnitSphere() * 8.0f;
    const Vec3 dir = Vec3(1.0f) + Random::InsideUnitSphere() * 2.0f - origin;
    const auto expected = physics->SphereCast(origin, 0.3f, dir, 20.0f, LayerMask::Of(kVoxelLayer));
    Vec3 point(0.0f);
    GameObject* voxel = nullptr;
    ASSERT_EQ(creature.Target->SphereCastVoxels(origin, dir, 0.3f, 20.0f, point, voxel), expected.has_value());
    if (expected) {
      EXPECT_EQ(voxel, expected->Object);
      EXPECT_EQ(point, expected->Point);
    }
  }
}

TEST_F(VoxelGridFallbackTest, AnUnevenlyScaledCreatureIsSearchedByPhysics) {
  CreatureLayout layout;
  layout.Size = {3, 3, 3};
  VoxelCreature creature(world, layout);
  creature.Root->GetTransform().SetLocalScale(Vec3(1.0f, 2.0f, 1.0f));
  physics->SyncTransforms();
  const Vec3 origin(1.0f, 2.0f, -10.0f);
  const auto expected = physics->SphereCast(origin, 0.2f, Axis::Forward, 30.0f, LayerMask::Of(kVoxelLayer));
  ASSERT_TRUE(expected.has_value());
  Vec3 point(0.0f);
  GameObject* voxel = nullptr;
  ASSERT_TRUE(creature.Target->SphereCastVoxels(origin, Axis::Forward, 0.2f, 30.0f, point, voxel));
  EXPECT_EQ(voxel, expected->Object);
}

TEST(VoxelGridSweep, RoundedBoxContacts) {
  // A unit core box with a rounding of 0.5 around it (a sphere of 0.5 against a unit box).
  const Vec3 c(0.0f), h(0.5f);
  struct Case {
    const char* Name;
    Vec3 Origin, Direction;
    bool Hits;
    float T;
  };
  const float diag = std::sqrt(2.0f);
  const Case cases[] = {
      {"face", {0, 0, -5}, {0, 0, 1}, true, 4.0f},
      {"face near the edge", {0.49f, 0, -5}, {0, 0, 1}, true, 4.0f},
      {"rounded edge", {0.75f, 0, -5}, {0, 0, 1}, true, 5.0f - 0.5f - std::sqrt(0.25f - 0.0625f)},
      {"just past the rounded edge", {1.01f, 0, -5}, {0, 0, 1}, false, 0.0f},
      {"corner on the diagonal", Vec3(-3.0f), glm::normalize(Vec3(1.0f)), true, 3.0f * std::sqrt(3.0f) - std::sqrt(0.75f) - 0.5f},
      {"edge on the diagonal", {-3, -3, 0}, {1 / diag, 1 / diag, 0}, true, 3.0f * diag - std::sqrt(0.5f) - 0.5f},
      {"away from it", {0, 0, -5}, {0, 0, -1}, false, 0.0f},
      {"starting inside", {0.2f, 0.9f, 0}, {1, 0, 0}, true, 0.0f},
  };
  for (const Case& k : cases) {
    float t = -1.0f;
    const bool hit = VoxelGrid::SweepRoundedBox(k.Origin, k.Direction, c, h, 0.5f, 100.0f, t);
    EXPECT_EQ(hit, k.Hits) << k.Name;
    if (hit && k.Hits) {
      EXPECT_NEAR(t, k.T, 1e-4f) << k.Name;
    }
  }
}

}  // namespace
}  // namespace tb::test
