// Cut planes: a slab emptied by impacts breaks off what lies beyond it, once, and one health
// announcement covers every plane fired by one test.

#include "game/GameTestSupport.h"
#include "game/voxel/VoxelCreatureFixture.h"

#include "engine/Random.h"
#include "physics/PhysicsWorld.h"

#include <algorithm>

namespace tb::test {
namespace {

using Direction = VoxelObjectComponent::DestroyPlaneDirectionEnum;

struct PlanePlacement {
  const char* Name;
  Vec3 Position;       ///< in the creature root's space (the root sits at the origin)
  Vec3 BoxCenter;
  Vec3 BoxSize;
  Direction Towards;
};

class DestroyPlaneTest : public GameTest {
 protected:
  DestroyPlaneTest() {
    Random::SetSeed(5);
    world.Service<PhysicsWorld>();
  }

  /// A 4 x 6 x 4 creature of unit voxels with the given planes.
  void Build(const std::vector<PlanePlacement>& planes) {
    CreatureLayout layout;
    layout.Prepare = [this, planes](GameObject& root) {
      for (const PlanePlacement& p : planes) {
        GameObject& plane = world.CreateObject(p.Name, &root.GetTransform());
        plane.GetTransform().SetLocalPosition(p.Position);
        auto& box = plane.AddComponent<BoxCollider>();
        box.SetIsTrigger(true);
        box.SetCenter(p.BoxCenter);
        box.SetSize(p.BoxSize);
        planeObjects.push_back(&plane);
      }
    };
    creature = std::make_unique<VoxelCreature>(world, layout);
    for (GameObject* plane : planeObjects) {
      VoxelObjectComponent::SliceDestroyPlane slice;
      slice.Object = Handle<Transform>(&plane->GetTransform());
      slice.DestroyDirection = Direction::Up;
      creature->Target->SliceDestroyPlanes.push_back(slice);
    }
    for (size_t i = 0; i < planes.size(); ++i) creature->Target->SliceDestroyPlanes[i].DestroyDirection = planes[i].Towards;
  }

  /// Knocks off (removes and hides) every voxel for which `pick` holds, as an impact would.
  void KnockOff(const std::function<bool(glm::ivec3)>& pick) {
    for (GameObject* voxel : creature->Where(pick)) {
      creature->Target->RemoveVoxel(*voxel, false);
      voxel->SetActive(false);
    }
  }

  bool Loose(int x, int y, int z) const {
    const auto* body = creature->Voxel(x, y, z)->GetComponent<Rigidbody>();
    return !body->IsKinematic();
  }
  int CountLoose(const std::function<bool(glm::ivec3)>& pick) const {
    int n = 0;
    for (GameObject* voxel : creature->Where(pick)) n += voxel->GetComponent<Rigidbody>()->IsKinematic() ? 0 : 1;
    return n;
  }

  World world;
  CreatureEvents events;
  std::vector<GameObject*> planeObjects;
  std::unique_ptr<VoxelCreature> creature;
};

// The neck: a slab from y = 1 to y = 3 (exclusive) under a plane at y = 3. The voxels at y = 1
// and y = 3 lie exactly on its faces, so only the layer y = 2 is inside it.
const PlanePlacement kNeck{"Neck", {1.5f, 3.0f, 1.5f}, {0.0f, -1.0f, 0.0f}, {10.0f, 2.0f, 10.0f}, Direction::Up};

TEST_F(DestroyPlaneTest, AnEmptySlabBreaksOffEverythingBeyondThePlane) {
  Build({kNeck});
  KnockOff([](glm::ivec3 at) { return at.y == 2; });
  const int before = creature->Target->GetHealth();
  log.Clear();
  creature->Target->CheckDestroyPlanes();

  EXPECT_TRUE(creature->Target->SliceDestroyPlanes[0].Activated);
  EXPECT_TRUE(log.Contains("VoxelObjectComponent: Creature plane: Neck is empty, destroy voxels"));
  EXPECT_TRUE(log.Contains("Destroyed 32 voxels"));
  EXPECT_EQ(CountLoose([](glm::ivec3 at) { return at.y >= 4; }), 32);
  EXPECT_EQ(CountLoose([](glm::ivec3 at) { return at.y == 3; }), 0) << "on the plane itself: not beyond it";
  EXPECT_EQ(CountLoose([](glm::ivec3 at) { return at.y <= 1; }), 0);
  EXPECT_EQ(creature->Target->GetHealth(), before - 32);
  ASSERT_EQ(events.Health.size(), 1u);
  EXPECT_EQ(events.Health[0], std::make_tuple(96, before, before - 32));
  EXPECT_FALSE(creature->Target->IsDestroyed()) << "a cut never finishes the creature by itself";
  EXPECT_TRUE(events.Completed.empty());

  // Each plane fires once.
  log.Clear();
  creature->Target->CheckDestroyPlanes();
  EXPECT_FALSE(log.ContainsFragment("is empty"));
  EXPECT_EQ(events.Health.size(), 1u);
}

TEST_F(DestroyPlaneTest, OneStandingVoxelInTheSlabHoldsThePartOn) {
  Build({kNeck});
  KnockOff([](glm::ivec3 at) { return at.y == 2 && at != glm::ivec3(2, 2, 2); });
  creature->Target->CheckDestroyPlanes();
  EXPECT_FALSE(creature->Target->SliceDestroyPlanes[0].Activated);
  EXPECT_TRUE(events.Health.empty());
  EXPECT_EQ(CountLoose([](glm::ivec3) { return true; }), 0);

  // An impact sets the last one flying: the next test fires.
  creature->Voxel(2, 2, 2)->GetComponent<Rigidbody>()->SetIsKinematic(false);
  creature->Target->CheckDestroyPlanes();
  EXPECT_TRUE(creature->Target->SliceDestroyPlanes[0].Activated);
  EXPECT_EQ(CountLoose([](glm::ivec3 at) { return at.y >= 4; }), 32);
}

TEST_F(DestroyPlaneTest, TheSlabHoldsUntilItsLastStandingVoxelGoesWhicheverGoesFirst) {
  // Three voxels left in the slab, knocked off one at a time with a test after each: the plane
  // fires after the last one only, whichever of them it is.
  const std::vector<glm::ivec3> kept{{0, 2, 0}, {2, 2, 1}, {3, 2, 3}};
  const std::vector<std::vector<int>> orders{{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    planeObjects.clear();
    Build({kNeck});
    KnockOff([&](glm::ivec3 at) { return at.y == 2 && std::find(kept.begin(), kept.end(), at) == kept.end(); });
    creature->Target->CheckDestroyPlanes();
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_FALSE(creature->Target->SliceDestroyPlanes[0].Activated) << "fired with " << order.size() - i << " left";
      const glm::ivec3 at = kept[static_cast<size_t>(order[i])];
      creature->Voxel(at.x, at.y, at.z)->GetComponent<Rigidbody>()->SetIsKinematic(false);
      creature->Target->CheckDestroyPlanes();
    }
    EXPECT_TRUE(creature->Target->SliceDestroyPlanes[0].Activated);
    EXPECT_EQ(CountLoose([](glm::ivec3 at) { return at.y >= 4; }), 32);
    world.Destroy(*creature->Root);
    world.Frame(0.0f);
  }
}

TEST_F(DestroyPlaneTest, APresetActivatedPlaneNeverFires) {
  Build({kNeck});
  creature->Target->SliceDestroyPlanes[0].Activated = true;
  KnockOff([](glm::ivec3 at) { return at.y == 2; });
  creature->Target->CheckDestroyPlanes();
  EXPECT_EQ(CountLoose([](glm::ivec3) { return true; }), 0);
  EXPECT_TRUE(events.Health.empty());
}

TEST_F(DestroyPlaneTest, ACutCanEmptyALaterPlaneInTheSameTest) {
  // The head plane's slab (the layer y = 4) lies in the part the neck cuts off.
  const PlanePlacement head{"Head", {1.5f, 5.0f, 1.5f}, {0.0f, -1.0f, 0.0f}, {10.0f, 1.0f, 10.0f}, Direction::Up};
  Build({kNeck, head});
  KnockOff([](glm::ivec3 at) { return at.y == 2; });
  const int before = creature->Target->GetHealth();
  log.Clear();
  creature->Target->CheckDestroyPlanes();
  EXPECT_TRUE(creature->Target->SliceDestroyPlanes[0].Activated);
  EXPECT_TRUE(creature->Target->SliceDestroyPlanes[1].Activated);
  EXPECT_TRUE(log.Contains("VoxelObjectComponent: Creature plane: Head is empty, destroy voxels"));
  EXPECT_TRUE(log.Contains("Destroyed 0 voxels")) << "the neck took everything beyond the head plane already";
  ASSERT_EQ(events.Health.size(), 1u) << "one announcement for both planes";
  EXPECT_EQ(events.Health[0], std::make_tuple(96, before, before - 32));
}

struct DirectionCase {
  const char* Name;
  PlanePlacement Plane;
  std::function<bool(glm::ivec3)> Slab;    ///< the voxels knocked off first
  std::function<bool(glm::ivec3)> Beyond;  ///< the voxels that must break off
};

class DestroyPlaneDirectionTest : public DestroyPlaneTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DestroyPlaneDirectionTest, BreaksOffTheSideItPointsTo) {
  const DirectionCase& c = GetParam();
  Build({c.Plane});
  KnockOff(c.Slab);
  creature->Target->CheckDestroyPlanes();
  for (const auto& [at, voxel] : creature->At) {
    if (c.Slab(at)) continue;
    EXPECT_EQ(Loose(at.x, at.y, at.z), c.Beyond(at)) << voxel->Name();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, DestroyPlaneDirectionTest,
    ::testing::Values(
        // A plane at x = 2 with its slab over the layer x = 1: Left takes x = 0, leaves x = 2 (on
        // the plane) and x = 3.
        DirectionCase{"Left", {"Side", {2.0f, 2.5f, 1.5f}, {-1.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 10.0f}, Direction::Left},
                      [](glm::ivec3 at) { return at.x == 1; }, [](glm::ivec3 at) { return at.x == 0; }},
        DirectionCase{"Right", {"Side", {2.0f, 2.5f, 1.5f}, {1.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 10.0f}, Direction::Right},
                      [](glm::ivec3 at) { return at.x == 3; }, [](glm::ivec3) { return false; }},
        // A plane at y = 2 with its slab over y = 3: Down takes y = 0 and 1.
        DirectionCase{"Down", {"Belly", {1.5f, 2.0f, 1.5f}, {0.0f, 1.0f, 0.0f}, {10.0f, 1.0f, 10.0f}, Direction::Down},
                      [](glm::ivec3 at) { return at.y == 3; }, [](glm::ivec3 at) { return at.y < 2; }},
        DirectionCase{"UnknownNumber",
                      {"Odd", {1.5f, 2.0f, 1.5f}, {0.0f, 1.0f, 0.0f}, {10.0f, 1.0f, 10.0f}, static_cast<Direction>(7)},
                      [](glm::ivec3 at) { return at.y == 3; }, [](glm::ivec3) { return false; }}),
    [](const ::testing::TestParamInfo<DirectionCase>& param) { return std::string(param.param.Name); });

TEST_F(DestroyPlaneTest, PointsOnAFaceAreOutsideTheBox) {
  // The box's own space decides, scale and turn included. Points exactly on a face are
  // placed on a box that is only moved and scaled by two, so that they stay exact.
  struct Case {
    Vec3 Local;  ///< offset from the box's centre in its own space
    bool Inside;
    bool Exact;  ///< lies on a face: only tested on the unturned box
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, true, false},     {{0.45f, 0.95f, 1.95f}, true, false}, {{0.5f, 0.0f, 0.0f}, false, true},
      {{0.0f, -1.0f, 0.0f}, false, true},    {{0.0f, 0.0f, 2.0f}, false, true},    {{0.0f, 0.0f, 2.05f}, false, false},
      {{-0.55f, 0.0f, 0.0f}, false, false},  {{0.25f, -0.5f, 1.0f}, true, false},
  };
  for (const bool turned : {false, true}) {
    GameObject& object = world.CreateObject(turned ? "Turned" : "Moved");
    object.GetTransform().SetPosition(Vec3(1.0f, 2.0f, 3.0f));
    if (turned) object.GetTransform().SetRotation(Euler(20.0f, 90.0f, 0.0f));
    object.GetTransform().SetLocalScale(Vec3(2.0f));
    auto& box = object.AddComponent<BoxCollider>();
    box.SetCenter(Vec3(0.5f, 0.0f, 0.0f));
    box.SetSize(Vec3(1.0f, 2.0f, 4.0f));
    for (const Case& c : cases) {
      if (turned && c.Exact) continue;
      const Vec3 point = object.GetTransform().TransformPoint(box.Center() + c.Local);
      EXPECT_EQ(VoxelObjectComponent::IsWithinBoxBounds(point, box), c.Inside)
          << object.Name() << " " << c.Local.x << ", " << c.Local.y << ", " << c.Local.z;
    }
  }
}

}  // namespace
}  // namespace tb::test
