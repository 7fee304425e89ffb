// What the autopilot reads off a small cube run built in code (a straight track, the player
// cube, AI cubes with their numbers, spikes, the guard) and where it then wants to ride.

#include "bot/CubePlanner.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/LevelComponent.h"
#include "game/cube/AICubeController.h"
#include "game/cube/CubeController.h"
#include "game/cube/CubeFailVolume.h"
#include "game/cube/CubeGuard.h"
#include "game/flow/GameSetup.h"
#include "physics/BoxCollider.h"
#include "render/TextLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace tb {
namespace {

constexpr float kTrackLength = 400.0f;
// Distance from the centre line at which Place puts objects.
constexpr float kOffset = 4.55f;
constexpr float kPlayerZ = 100.0f;

// Each test adds its cubes and hazards, then calls Decide. The tests step no frames themselves, so
// the positions given here are the ones the planner reads.
class CubePlannerTest : public ::testing::Test {
 protected:
  CubePlannerTest() {
    Log::SetEchoToConsole(false);
    RegisterGameTags();
    // Fixed so that anything drawn at random comes out the same on every run.
    Random::SetSeed(3);
    world.CreateObject("Main Camera").AddComponent<Camera>();
    GameObject& levelObject = world.CreateObject("Level");
    LevelComponent& level = levelObject.AddComponent<LevelComponent>();
    track = &world.CreateObject("Track", &levelObject.GetTransform()).AddComponent<SplineComponent>();
    track->Type = SplineType::Linear;
    track->SetPoints({{Vec3(0, 0, 0)}, {Vec3(0, 0, kTrackLength)}});
    // The level holds the track through this handle, as well as being its parent in the scene.
    level.Spline = Handle<SplineComponent>(track);
  }
  ~CubePlannerTest() override { Log::SetEchoToConsole(true); }

  /// Puts `o` on the tube's wall at `angle`, `z` along the track, its up toward the centre line.
  static void Place(GameObject& o, float z, float angle) {
    // Angle 0 is the floor, at (0, -4.55), and positive angles go toward +x: 40 degrees gives
    // about (2.92, -3.49), and 90 gives (4.55, 0) with up pointing to -x.
    const float a = glm::radians(angle);
    Transform& t = o.GetTransform();
    t.SetPosition({kOffset * std::sin(a), -kOffset * std::cos(a), z});
    t.SetUp({-std::sin(a), std::cos(a), 0.0f});
  }

  /// A cube (the player's or an AI's) with a model that carries its collider and its label.
  template <typename T>
  T& AddCube(const std::string& name, float z, float angle, int number) {
    // The model, label and start size are set after AddComponent, so the batch stays open until
    // the cube has all of them.
    world.BeginCreationBatch();
    GameObject& cube = world.CreateObject(name);
    GameObject& model = world.CreateObject("Model", &cube.GetTransform());
    model.AddComponent<BoxCollider>().SetCenter({0.0f, 0.5f, 0.0f});
    TextLabel& label = world.CreateObject("Number", &model.GetTransform()).AddComponent<TextLabel>();
    T& c = cube.AddComponent<T>();
    c.PlayerModel = Handle<Transform>(&model.GetTransform());
    c.NumberText = Handle<TextLabel>(&label);
    if constexpr (std::is_same_v<T, CubeController>) {
      c.StartSize = number;
    } else {
      // An AI cube takes a range instead of a number. The one-value Vec2 makes both ends equal, so
      // the draw has no spread: 60 gives 0.595 for both.
      c.StartSizeRange = Vec2((static_cast<float>(number) - 0.5f) / 100.0f);
    }
    world.EndCreationBatch();
    // Written after the batch closes, so the label ends up with the plain number whatever the cube
    // put there while starting.
    label.SetText(std::to_string(number));
    Place(cube, z, angle);
    return c;
  }

  /// A bed of spikes on the wall at `angle`, 3 units wide.
  void AddSpikes(float z, float angle) {
    // With 3 units of width at radius 4.55, the bed reaches about 18 degrees to each side at its
    // base and about 25 at its top, where the radius is 3.25. The 30 degree limits in the tests
    // lie just outside that.
    GameObject& spikes = world.CreateObject("Spikes");
    Place(spikes, z, angle);
    BoxCollider& box = spikes.AddComponent<BoxCollider>();
    box.SetSize({3.0f, 1.3f, 1.6f});
    box.SetCenter({0.0f, 0.65f, 0.0f});
    box.SetIsTrigger(true);
    spikes.AddComponent<CubeFailVolume>();
  }

  // Looks at the world and plans from that same view, which is kept in the fixture so a test can
  // also check what was read.
  BotPlanner::Plan Decide() {
    view = planner.Look(world, 1.0);
    return planner.Decide(view);
  }

  World world;
  SplineComponent* track = nullptr;
  // Made anew for each test, so no plan carries over from another one.
  CubePlanner planner;
  BotPerception::View view;
};

TEST_F(CubePlannerTest, ReadsThePlayerTheCubesWithTheirNumbersAndTheGuardAcrossTheTrack) {
  AddCube<CubeController>("Player", kPlayerZ, 0.0f, 100);
  AddCube<AICubeController>("Small", kPlayerZ + 10.0f, 40.0f, 60);
  GameObject& guard = world.CreateObject("Guard");
  guard.GetTransform().SetPosition({0.0f, 0.0f, kPlayerZ + 15.0f});
  // The tube is 9.1 across at kOffset, so 9.2 covers it at every angle; that is what FullCircle is
  // checked for below.
  guard.AddComponent<BoxCollider>().SetSize({9.2f, 9.2f, 6.0f});
  guard.AddComponent<CubeGuard>().Number = 300;
  ASSERT_TRUE(CubePlanner::Applies());
  Decide();
  ASSERT_TRUE(view.HasRider);
  EXPECT_EQ(view.RiderNumber, 100);
  EXPECT_NEAR(view.RiderAngle, 0.0f, 0.5f);
  ASSERT_EQ(view.Pieces.size(), 2u);
  // The order is part of the check: the cube 10 ahead is expected before the guard, whose near
  // face is 12 ahead.
  const BotPerception::Piece& small = view.Pieces[0];
  EXPECT_EQ(small.Kind, BotPerception::PieceKind::Rider);
  EXPECT_EQ(small.Value, 60);
  EXPECT_NEAR(small.AngleMid(), 40.0f, 1.0f);
  // The middle of the near and far edges is the cube's own distance, 110 - 100 = 10.
  EXPECT_NEAR(0.5f * (small.AheadNear + small.AheadFar), 10.0f, 0.5f);
  EXPECT_TRUE(view.Pieces[1].FullCircle) << "the guard spans the tube";
}

TEST_F(CubePlannerTest, ChasesACubeItCanAbsorbAndLeavesABiggerOneAlone) {
  AddCube<CubeController>("Player", kPlayerZ, 0.0f, 100);
  // The bigger cube is also the nearer one, 8 ahead against 12, so a planner that went by distance
  // alone would fail. The other has exactly the player's number, which tests the limit of what can
  // be absorbed.
  AddCube<AICubeController>("Big", kPlayerZ + 8.0f, 40.0f, 150);
  AddCube<AICubeController>("Small", kPlayerZ + 12.0f, -40.0f, 100);
  const float wanted = Decide().WantedAngle;
  EXPECT_NEAR(wanted, -40.0f, 8.0f) << "as big as the player: absorbable, the bigger one is not";
}

TEST_F(CubePlannerTest, KeepsOffSpikesOnItsLineAndChasesAroundThem) {
  AddCube<CubeController>("Player", kPlayerZ, 0.0f, 100);
  AddSpikes(kPlayerZ + 12.0f, 0.0f);  // on the floor, where the cube rides
  AddCube<AICubeController>("Small", kPlayerZ + 16.0f, 0.0f, 50);
  const float wanted = Decide().WantedAngle;
  // Either side is a right answer, so only the size of the angle is checked.
  EXPECT_GT(std::abs(wanted), 30.0f) << "the floor is spiked: even a cube to absorb there is not worth it";
}

TEST_F(CubePlannerTest, NeverTurnsThroughSpikesForACube) {
  // The player starts on one side of the bed and the cube lies on the other, so the short way to
  // it crosses the spikes, which begin 2.2 ahead.
  AddCube<CubeController>("Player", kPlayerZ, -45.0f, 100);
  AddSpikes(kPlayerZ + 3.0f, 0.0f);  // across the floor, just ahead
  AddCube<AICubeController>("Small", kPlayerZ + 6.0f, 30.0f, 50);
  const float wanted = Decide().WantedAngle;
  // The wanted angle must stay on the player's own side, clear of the bed's edge at about -25.
  EXPECT_LT(wanted, -30.0f) << "the cube on the other side waits until the spikes are passed";
}

}  // namespace
}  // namespace tb
