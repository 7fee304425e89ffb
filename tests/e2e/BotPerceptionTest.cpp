// What the autopilot reads off a small tube scene built in code (a straight track, a rider, a
// gate pair with labels, a fail volume, a rival) and what it decides from it.

#include "bot/BotPerception.h"
#include "bot/BotPlanner.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/flow/GameSetup.h"
#include "game/skate/AISkateController.h"
#include "game/skate/GateComponent.h"
#include "game/skate/SkateTubeController.h"
#include "physics/BoxCollider.h"
#include "render/TextLabel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tb {
namespace {

constexpr float kTrackLength = 400.0f;
constexpr float kOffset = 3.5f;

class BotSceneTest : public ::testing::Test {
 protected:
  BotSceneTest() {
    Log::SetEchoToConsole(false);
    RegisterGameTags();
    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag(R::Tag::MainCamera);
    cam.AddComponent<Camera>();
    GameObject& trackObject = world.CreateObject("Track");
    track = &trackObject.AddComponent<SplineComponent>();
    track->SetPoints({{Vec3(0, 0, 0)}, {Vec3(0, 0, kTrackLength * 0.5f)}, {Vec3(0, 0, kTrackLength)}});
    track->Type = SplineType::Linear;
  }
  ~BotSceneTest() override { Log::SetEchoToConsole(true); }

  // The rider with his follower rig, at `angle` around the track `distance` units along it.
  GameObject& AddRider(float distance, float angle, const std::string& label) {
    world.BeginCreationBatch();
    GameObject& follower = world.CreateObject("TubeFollower");
    world.CreateObject("Rotator", &follower.GetTransform());
    GameObject& rider = world.CreateObject("Rider");
    rider.SetTag(R::Tag::Player);
    auto& controller = rider.AddComponent<SkateTubeController>();
    controller.TubeFollower = Handle<Transform>(&follower.GetTransform());
    controller.TubeSpline = Handle<SplineComponent>(track);
    controller.UseSkaterSize = !label.empty();  // the size mode shows the number from the start
    if (!label.empty()) {
      GameObject& text = world.CreateObject("Number", &rider.GetTransform());
      text.AddComponent<TextLabel>().SetText(label);
      controller.NumberText = Handle<TextLabel>(text.GetComponent<TextLabel>());
    }
    world.EndCreationBatch();
    Place(rider, distance, angle, kOffset);
    return rider;
  }

  // A box of `size` (x across the track, y toward the centre, z along it) on the tube wall.
  GameObject& AddBox(const std::string& name, const char* tag, float distance, float angle, Vec3 size) {
    GameObject& o = world.CreateObject(name);
    o.SetTag(tag);
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(true);
    Place(o, distance, angle, kOffset);
    return o;
  }

  GameObject& AddGate(GameObject& piece, float distance, float angle, const std::string& label) {
    GameObject& gate = AddBox("Gate", R::Tag::Gate, distance, angle, Vec3(4.0f, 3.0f, 0.5f));
    gate.GetTransform().SetParent(&piece.GetTransform());
    gate.AddComponent<GateComponent>();
    GameObject& text = world.CreateObject("Label", &gate.GetTransform());
    text.AddComponent<TextLabel>().SetText(label);
    return gate;
  }

  void Place(GameObject& o, float distance, float angle, float offset) {
    const auto at = track->PlaceAt(distance / kTrackLength, angle, offset);
    o.GetTransform().SetPositionAndRotation(at.Position, at.Rotation);
  }

  World world;
  SplineComponent* track = nullptr;
  BotPerception perception;
};

TEST_F(BotSceneTest, ReadsTheRiderAndThePiecesAheadWhereTheyAre) {
  AddRider(50.0f, 30.0f, "100");
  GameObject& piece = world.CreateObject("GatePair");
  AddGate(piece, 62.0f, -35.0f, "+2");
  AddGate(piece, 62.0f, 35.0f, "-3");
  AddBox("Spikes", R::Tag::Fail, 58.0f, 0.0f, Vec3(3.0f, 1.0f, 2.0f));
  AddBox("FarAway", R::Tag::Fail, 150.0f, 0.0f, Vec3(3.0f, 1.0f, 2.0f));
  AddBox("Behind", R::Tag::Fail, 30.0f, 0.0f, Vec3(3.0f, 1.0f, 2.0f));

  const BotPerception::View view = perception.Look(world, 0.0);
  ASSERT_TRUE(view.HasRider);
  EXPECT_EQ(view.Track, track);
  EXPECT_NEAR(view.RiderAngle, 30.0f, 0.1f) << "positive angles turn toward the track's right";
  EXPECT_GT(view.RiderLateral, 0.0f);
  EXPECT_NEAR(view.RiderRadial, kOffset, 1e-3f);
  EXPECT_EQ(view.RiderNumber, 100);

  ASSERT_EQ(view.Pieces.size(), 3u) << "the far and the passed fail volumes are out of sight";
  const BotPerception::Piece& spikes = view.Pieces[0];
  EXPECT_EQ(spikes.Kind, BotPerception::PieceKind::Fail);
  EXPECT_NEAR(spikes.AheadNear, 7.0f, 0.01f);
  EXPECT_NEAR(spikes.AheadFar, 9.0f, 0.01f);
  EXPECT_NEAR(spikes.AngleMid(), 0.0f, 0.01f);
  // 3 units across at 3 to 4 units from the centre line: about ±25 degrees.
  EXPECT_NEAR(spikes.AngleMax, 25.0f, 2.0f);
  EXPECT_FALSE(spikes.FullCircle);

  for (size_t i : {1u, 2u}) {
    const BotPerception::Piece& gate = view.Pieces[i];
    EXPECT_EQ(gate.Kind, BotPerception::PieceKind::Gate);
    ASSERT_TRUE(gate.Value.has_value());
    EXPECT_NEAR(gate.AngleMid(), *gate.Value > 0 ? -35.0f : 35.0f, 0.5f) << *gate.Value;
  }
}

TEST_F(BotSceneTest, APieceAcrossTheCentreLineLeavesNoWayPast) {
  AddRider(50.0f, 0.0f, "");
  AddBox("Wall", R::Tag::Fail, 60.0f, 0.0f, Vec3(12.0f, 12.0f, 1.0f)).GetTransform().SetPosition({0.0f, 0.0f, 60.0f});
  const BotPerception::View view = perception.Look(world, 0.0);
  ASSERT_EQ(view.Pieces.size(), 1u);
  EXPECT_TRUE(view.Pieces[0].FullCircle);
  EXPECT_FALSE(view.RiderNumber.has_value()) << "the board-only rider shows no number";
}

// A rival far up the look-ahead or behind the rider weighs nothing in the plan; the view
// leaves him out, and only him, without projecting his outline. Where he is left out, a
// perception told to read rivals to the end of the look-ahead shows him where the planner
// gives him no weight: every angle costs the same with him as without him.
TEST_F(BotSceneTest, RivalsAreReadOnlyWithinTheStretchThePlannerWeighs) {
  // A tube's track: a curve through a point every ten units.
  std::vector<SplineComponent::ControlPoint> points;
  for (float z = 0.0f; z <= kTrackLength; z += 10.0f) points.push_back({Vec3(0, 0, z)});
  track->SetPoints(points);
  track->Type = SplineType::CatmullRom;
  AddRider(50.0f, 0.0f, "100");
  AddBox("Spikes", R::Tag::Fail, 58.0f, 0.0f, Vec3(3.0f, 1.0f, 2.0f));
  GameObject& rival = world.CreateObject("Rival");
  rival.AddComponent<AISkateController>();
  rival.AddComponent<TextLabel>().SetText("80");
  rival.AddComponent<BoxCollider>().SetSize(Vec3(0.8f, 2.0f, 2.0f));
  struct Case {
    float Ahead;  // of the rival's middle; he is two units long
    bool Read;
  };
  // Look-ahead 18 at a standstill, weighed to 0.8 of it: 14.4 units.
  const std::vector<Case> cases = {{8.0f, true}, {0.0f, true}, {13.0f, true}, {17.0f, false}, {30.0f, false}, {-4.0f, false}, {-20.0f, false}};
  int weighed = 0;
  for (const Case& c : cases) {
    Place(rival, 50.0f + c.Ahead, 40.0f, kOffset);
    perception.Reset();
    BotPerception::View view = perception.Look(world, 0.0);
    const auto rivalIn = [](const BotPerception::View& v) {
      return std::count_if(v.Pieces.begin(), v.Pieces.end(), [](const BotPerception::Piece& p) { return p.Kind == BotPerception::PieceKind::Rider; });
    };
    ASSERT_EQ(rivalIn(view), c.Read ? 1 : 0) << "rival " << c.Ahead << " ahead";
    ASSERT_EQ(view.Pieces.size(), c.Read ? 2u : 1u) << "the spikes are read whatever the rival";
    if (c.Read) continue;

    BotPerception everything;
    everything.RivalShare = 100.0f;
    BotPerception::View all = everything.Look(world, 0.0);
    if (rivalIn(all) == 0) continue;  // behind the look-ahead's own window: out of sight anyway
    all.Mode = view.Mode = BotNumberMode::Size;
    BotPlanner planner;
    for (float angle = -76.0f; angle <= 76.0f; angle += 2.0f) {
      EXPECT_EQ(planner.Cost(all, angle), planner.Cost(view, angle)) << "rival " << c.Ahead << " ahead, angle " << angle;
    }
    ++weighed;
  }
  EXPECT_GT(weighed, 0) << "a rival left out is seen where the planner gives him no weight";
}

TEST(BotPerceptionNumbers, ReadsLabelsAsAPlayerWould) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"+2", 2}, {"-3", -3}, {"16", 16}, {" x2", 2}, {"+0", 0}, {"", std::nullopt}, {"GO", std::nullopt}, {"-", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(BotPerception::ReadNumber(text), value) << '"' << text << '"';
}

// Planner cases on a view made by hand: what the rider is offered and where he should go.
TEST(BotPlannerTest, WallsRepelGoodGatesAndBeatableRivalsAttract) {
  using Kind = BotPerception::PieceKind;
  auto piece = [](Kind kind, float ahead, float mid, float half, std::optional<int> value = std::nullopt) {
    BotPerception::Piece p;
    p.Kind = kind;
    p.AheadNear = ahead;
    p.AheadFar = ahead + 1.0f;
    p.AngleMin = mid - half;
    p.AngleMax = mid + half;
    p.Value = value;
    return p;
  };
  struct Case {
    const char* Name;
    BotNumberMode Mode;
    std::optional<int> Mine;
    float RiderAngle;
    std::vector<BotPerception::Piece> Pieces;
    float Low, High;  // the wanted angle must land in [Low, High]
  };
  const std::vector<Case> cases = {
      {"fail volume across the floor", BotNumberMode::Board, std::nullopt, 0.0f, {piece(Kind::Fail, 15.0f, 5.0f, 30.0f)}, -76.0f, -39.0f},
      {"the larger good gate", BotNumberMode::Board, std::nullopt, 0.0f,
       {piece(Kind::Gate, 12.0f, -30.0f, 14.0f, 2), piece(Kind::Gate, 12.0f, 30.0f, 14.0f, 5)}, 20.0f, 40.0f},
      {"the good gate, not the bad one", BotNumberMode::Power, 4, 0.0f,
       {piece(Kind::Gate, 12.0f, -30.0f, 14.0f, 2), piece(Kind::Gate, 12.0f, 30.0f, 14.0f, -3)}, -40.0f, -20.0f},
      {"an obstacle at the first 2048 step is a wall", BotNumberMode::Power, 1, 0.0f, {piece(Kind::Obstacle, 10.0f, 0.0f, 20.0f)}, -76.0f, 76.0f},
      {"a smaller rival is absorbed", BotNumberMode::Size, 150, 0.0f, {piece(Kind::Rider, 8.0f, -40.0f, 6.0f, 120)}, -46.0f, -34.0f},
      {"a bigger rival is avoided", BotNumberMode::Size, 150, -40.0f, {piece(Kind::Rider, 8.0f, -40.0f, 6.0f, 200)}, -20.0f, 76.0f},
      {"a 2048 rival of the same power merges", BotNumberMode::Power, 8, 0.0f, {piece(Kind::Rider, 8.0f, 50.0f, 6.0f, 8)}, 44.0f, 56.0f},
      {"no turn through a wall just ahead", BotNumberMode::Board, std::nullopt, -50.0f,
       {piece(Kind::Fail, 3.0f, 0.0f, 20.0f), piece(Kind::Gate, 14.0f, 50.0f, 14.0f, 9)}, -76.0f, -30.0f},
  };
  for (const Case& c : cases) {
    BotPerception::View view;
    view.HasRider = true;
    view.Mode = c.Mode;
    view.RiderNumber = c.Mine;
    view.RiderAngle = c.RiderAngle;
    view.RiderRadial = 3.5f;
    view.Speed = 12.0f;
    view.Pieces = c.Pieces;
    BotPlanner planner;
    const BotPlanner::Plan plan = planner.Decide(view);
    EXPECT_FALSE(plan.OnRails) << c.Name;
    EXPECT_GE(plan.WantedAngle, c.Low) << c.Name;
    EXPECT_LE(plan.WantedAngle, c.High) << c.Name;
    if (c.Pieces[0].Kind == Kind::Obstacle) {
      EXPECT_GT(std::abs(plan.WantedAngle), 20.0f + planner.WallMargin - 0.1f) << c.Name;
    }
  }
}

TEST(BotPlannerTest, OnRailsItKeepsTheBoardBetweenTheRails) {
  BotPerception::View view;
  view.HasRider = true;
  view.RiderRadial = 1.0f;
  for (const auto& [left, lateral] : std::vector<std::pair<bool, float>>{{true, -0.2f}, {false, 1.4f}}) {
    BotPerception::Piece rail;
    rail.Kind = BotPerception::PieceKind::Rail;
    rail.LeftRail = left;
    rail.AheadNear = -5.0f;
    rail.AheadFar = 20.0f;
    rail.LateralMin = lateral - 0.05f;
    rail.LateralMax = lateral + 0.05f;
    view.Pieces.push_back(rail);
  }
  BotPlanner planner;
  const BotPlanner::Plan plan = planner.Decide(view);
  EXPECT_TRUE(plan.OnRails);
  EXPECT_NEAR(plan.WantedLateral, 0.6f, 1e-4f);
  view.RiderAngle = 60.0f;
  EXPECT_FALSE(planner.Decide(view).OnRails) << "rails beside a rider still up the tube's wall are not his yet";
}

}  // namespace
}  // namespace tb
