// The path drawer: which steps become line points, a stop surface that ends the line, the one
// bounce off the 2D world, the disabled line, the fade and the scrolling texture.

#include "game/GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "engine/World.h"
#include "game/voxel/TrajectoryPathDrawer.h"
#include "physics/BoxCollider2D.h"
#include "render/LineRenderer.h"
#include "render/Material.h"

#include "VecExpect.h"

namespace tb {
namespace {

constexpr float kStep = 0.02f;  // the physics fixed step
constexpr int kStopLayer = 5, kBounceLayer = 6;

struct PathDrawerTest : test::GameTest {
  World world;
  HeadlessRunner runner{world, 1.0f / 60.0f};
  std::shared_ptr<Material> material = std::make_shared<Material>("Path");
  LineRenderer* line = nullptr;
  TrajectoryPathDrawer* drawer = nullptr;

  PathDrawerTest() {
    world.RegisterScene("path", [](World&, const std::string&) { return true; });
    world.LoadSceneNow("path");
    GameObject& o = world.CreateObject("Path");
    o.SetActive(false);
    line = &o.AddComponent<LineRenderer>();
    line->SetSharedMaterial(material.get());
    drawer = &o.AddComponent<TrajectoryPathDrawer>();
    o.SetActive(true);
  }

  /// A wide 2D box on `layer` whose top is at height `top`.
  void Ground(int layer, float top, float x = 0.0f, Vec2 size = {100.0f, 1.0f}) {
    GameObject& g = world.CreateObject("Ground");
    g.SetLayer(layer);
    g.GetTransform().SetPosition({x, top - size.y * 0.5f, 0.0f});
    g.AddComponent<BoxCollider2D>().SetSize(size);
  }
};

TEST_F(PathDrawerTest, EveryNthStepBecomesAPoint) {
  struct Case {
    int Multiplier;
    int Points;
  };
  drawer->DoNotUseGravity = true;
  drawer->Activate(true);
  const Vec3 start(1.0f, 2.0f, 3.0f), velocity(5.0f, 0.0f, 1.0f);
  for (const Case c : {Case{2, 10}, Case{3, 7}}) {
    SCOPED_TRACE(c.Multiplier);
    drawer->StepMultiplier = c.Multiplier;
    drawer->DrawPath(start, velocity);
    ASSERT_EQ(line->PositionCount(), c.Points);
    for (int k = 0; k < c.Points; ++k) {
      ExpectVecNear(line->GetPosition(k), start + velocity * (kStep * static_cast<float>(k * c.Multiplier)), 1e-4f);
    }
  }
}

TEST_F(PathDrawerTest, GravityBendsThePlaneOfTheFlightAndLeavesTheDepthAlone) {
  drawer->Activate(true);
  drawer->DrawPath(Vec3(0.0f), Vec3(0.0f, 0.0f, 10.0f));
  // Two steps in: v.y has gained g·dt twice, the position only once (it moves after the gain).
  const Vec3 p = line->GetPosition(1);
  EXPECT_NEAR(p.y, -9.81f * kStep * kStep * 3.0f, 1e-5f);
  EXPECT_NEAR(p.z, 10.0f * 2.0f * kStep, 1e-5f);
}

TEST_F(PathDrawerTest, ADisabledLineIsLeftAsItWas) {
  line->SetPositionCount(3);
  line->SetPosition(0, Vec3(7.0f));
  drawer->DrawPath(Vec3(0.0f), Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(line->PositionCount(), 3);
  ExpectVecNear(line->GetPosition(0), Vec3(7.0f));
}

TEST_F(PathDrawerTest, AStopSurfaceEndsTheLineAndTheRestKeepTheirPlaces) {
  drawer->DoNotUseGravity = true;
  drawer->StopLayers = LayerMask::Of(kStopLayer);
  Ground(kBounceLayer, 0.0f);  // not a stop layer: flown through
  drawer->Activate(true);
  line->SetPositions(std::vector<Vec3>(10, Vec3(-1.0f)));
  // Falling 10 units per second from 0.65: the cast of step 3 (from 0.05) reaches the stop box.
  Ground(kStopLayer, -0.1f, 0.0f, {100.0f, 0.2f});
  drawer->DrawPath(Vec3(0.0f, 0.65f, 0.0f), Vec3(0.0f, -10.0f, 0.0f));
  EXPECT_TRUE(log.Contains("Stop"));
  ASSERT_EQ(line->PositionCount(), 10) << "the count is not cut";
  ExpectVecNear(line->GetPosition(0), Vec3(0.0f, 0.65f, 0.0f));
  ExpectVecNear(line->GetPosition(1), Vec3(0.0f, 0.25f, 0.0f));
  for (int k = 2; k < 10; ++k) ExpectVecNear(line->GetPosition(k), Vec3(-1.0f));
}

TEST_F(PathDrawerTest, OneBounceReflectsAcrossTheNormalKeepsSevenTenthsAndZeroesTheDepth) {
  drawer->DoNotUseGravity = true;
  drawer->Bounce = true;
  drawer->BounceLayers = LayerMask::Of(kBounceLayer);
  drawer->StepMultiplier = 1;
  drawer->Resolution = 8;
  Ground(kBounceLayer, 0.0f);
  Ground(kBounceLayer, 1.0f, 0.0f, {100.0f, 0.1f});  // a ceiling the bounced path reaches: no second bounce
  drawer->Activate(true);
  const Vec3 v(1.0f, -10.0f, 3.0f);
  drawer->DrawPath(Vec3(0.0f, 0.5f, 0.0f), v);
  // Steps 0 and 1 fall freely; the cast of step 2 (from 0.1) meets the ground.
  ExpectVecNear(line->GetPosition(2), Vec3(0.04f, 0.1f, 0.12f), 1e-4f);
  const float speed = glm::length(v) * 0.7f;
  const Vec3 after = Vec3(1.0f, 10.0f, 0.0f) / glm::length(v) * speed;
  ExpectVecNear(line->GetPosition(3), line->GetPosition(2) + after * kStep, 1e-4f);
  // Straight on through the ceiling: one bounce a path.
  ExpectVecNear(line->GetPosition(7), line->GetPosition(2) + after * (5.0f * kStep), 1e-4f);
}

TEST_F(PathDrawerTest, FadingADisabledLineEnablesItAndTheTextureScrollsAtTwiceScrollUV) {
  ASSERT_FALSE(line->Enabled()) << "off from creation";
  drawer->FadeColor(true, 0.5f);
  EXPECT_TRUE(line->Enabled());
  runner.Seconds(0.5f + 1e-3f);
  EXPECT_NEAR(line->DrawnMaterial().Color.a, 0.25f, 1e-3f);
  EXPECT_NEAR(material->Color.a, 1.0f, 1e-6f) << "the shared material is left alone";
  const Vec2 offset = line->DrawnMaterial().TextureOffset;
  runner.Seconds(1.0f);
  EXPECT_NEAR(line->DrawnMaterial().TextureOffset.x - offset.x, -20.0f, 0.5f);
  drawer->Activate(false);
  const Vec2 stopped = line->DrawnMaterial().TextureOffset;
  runner.Frames(10);
  EXPECT_EQ(line->DrawnMaterial().TextureOffset, stopped) << "a hidden line does not scroll";
}

}  // namespace
}  // namespace tb
