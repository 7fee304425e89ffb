// The hop preview: shown near a limit only, drawn by the path drawer from where the hop ends
// along the glide, bright with a marker where a Tube surface lies on it, faint without one,
// and no landing when a fail volume comes first.

#include "game/GameTestSupport.h"
#include "SplineSkaterRig.h"

#include "game/spline_skater/HopPreview.h"
#include "game/voxel/TrajectoryPathDrawer.h"
#include "render/LineRenderer.h"
#include "render/Material.h"

#include "VecExpect.h"

namespace tb {
namespace {

struct HopPreviewTest : test::GameTest {
  World world;
  test::SplineSkaterRig rig{world, {}};
  HeadlessRunner runner{world, 1.0f / 60.0f};
  std::shared_ptr<Material> material = std::make_shared<Material>("Path");
  LineRenderer* line = nullptr;
  HopPreview* preview = nullptr;
  Transform* marker = nullptr;

  HopPreviewTest() {
    GameObject& o = world.CreateObject("HopPreview");
    o.SetActive(false);
    GameObject& path = world.CreateObject("Path", &o.GetTransform());
    line = &path.AddComponent<LineRenderer>();
    line->SetSharedMaterial(material.get());
    auto& drawer = path.AddComponent<TrajectoryPathDrawer>();
    marker = &world.CreateObject("Landing", &o.GetTransform()).GetTransform();
    preview = &o.AddComponent<HopPreview>();
    preview->Skater = rig.player;
    preview->Path = &drawer;
    preview->LandingMarker = marker;
    o.SetActive(true);
  }

  /// Turns the skater to `angle` round the track.
  void TurnTo(float angle) {
    rig.rotator->SetLocalEulerAngles({0.0f, 0.0f, angle});
    runner.Frames(2);
  }
};

TEST_F(HopPreviewTest, NearTheLimitTheGlideIsDrawnDownToTheDeckItLandsOn) {
  // A deck to the right, level with the lip, starting a little ahead.
  GameObject& deck = rig.Floor("Deck", R::Tag::Tube, 0.3f, 15.0f, 60.0f, 6.0f);
  deck.GetTransform().SetPosition(deck.GetTransform().Position() + Vec3(8.0f, 0.0f, 0.0f));
  TurnTo(30.0f);
  EXPECT_FALSE(line->Enabled()) << "far from the limit nothing is shown";
  EXPECT_FALSE(preview->LandsOn(true)) << "from this low a hop would come down beside the deck";

  TurnTo(75.0f);
  ASSERT_TRUE(line->Enabled());
  EXPECT_TRUE(preview->ShowingRight());
  Vec3 spot;
  ASSERT_TRUE(preview->LandsOn(true, &spot));
  EXPECT_NEAR(spot.y, 0.3f, 0.01f) << "on the deck's top";
  EXPECT_GT(spot.x, 5.0f);
  EXPECT_TRUE(marker->GetGameObject().ActiveSelf());
  ExpectVecNear(marker->Position(), spot + Vec3(0.0f, 0.05f, 0.0f), 1e-3f);
  EXPECT_NEAR(line->DrawnMaterial().Color.a, 1.0f, 1e-3f) << "bright";
  // The line starts where the hop ends and runs down to the spot.
  Vec3 start, forward;
  ASSERT_TRUE(rig.player->HopEnd(true, start, forward));
  ExpectVecNear(line->GetPosition(0), start, 1e-3f);
  const Vec3 last = line->GetPosition(line->PositionCount() - 1);
  EXPECT_LT(glm::length(last - spot), 1.5f) << "within a step of the landing";
  EXPECT_FALSE(preview->LandsOn(false)) << "nothing to the left";
}

TEST_F(HopPreviewTest, WithoutALandingOrWithSpikesOnTheWayTheLineIsFaint) {
  TurnTo(80.0f);
  ASSERT_TRUE(line->Enabled());
  EXPECT_FALSE(preview->LandsOn(true));
  EXPECT_FALSE(marker->GetGameObject().ActiveSelf());
  runner.Seconds(0.3f);
  EXPECT_NEAR(line->DrawnMaterial().Color.a, 0.25f, 1e-3f);

  // A deck behind a fail volume: the glide would end in the spikes first.
  GameObject& deck = rig.Floor("Deck", R::Tag::Tube, 0.3f, 15.0f, 60.0f, 6.0f);
  deck.GetTransform().SetPosition(deck.GetTransform().Position() + Vec3(8.0f, 0.0f, 0.0f));
  GameObject& spikes = world.CreateObject("Spikes");
  spikes.SetTag(R::Tag::Fail);
  spikes.GetTransform().SetPosition({7.0f, 2.0f, 16.0f});
  auto& box = spikes.AddComponent<BoxCollider>();
  box.SetIsTrigger(true);
  box.SetSize({6.0f, 6.0f, 2.0f});
  runner.Frames(2);
  EXPECT_FALSE(preview->LandsOn(true));

  TurnTo(0.0f);
  EXPECT_FALSE(line->Enabled()) << "put away once he leaves the limit";
}

TEST_F(HopPreviewTest, AReaderGetsBothSidesOnlyInTheFramesItSaysItReads) {
  // A wide surface below the track: a hop either way, from anywhere, lands on it.
  rig.Floor("Below", R::Tag::Tube, -6.0f, 0.0f, 200.0f, 60.0f);
  TurnTo(75.0f);
  EXPECT_TRUE(preview->LandsOn(true));
  EXPECT_TRUE(preview->LandsOn(false)) << "without a reader both sides are worked out";

  int asked = 0;
  bool reads = false;
  preview->SetReader([&] {
    ++asked;
    return reads;
  });
  runner.Frames(2);
  EXPECT_EQ(asked, 2) << "asked once a frame";
  EXPECT_TRUE(preview->LandsOn(true)) << "the side shown is always worked out";
  EXPECT_FALSE(preview->LandsOn(false));
  EXPECT_FALSE(preview->WorkedOutBoth());
  preview->WorkOutBoth();
  EXPECT_TRUE(preview->LandsOn(false)) << "a late reader gets the other side on asking";

  reads = true;
  runner.Frames(1);
  EXPECT_TRUE(preview->WorkedOutBoth());
  EXPECT_TRUE(preview->LandsOn(true));
  EXPECT_TRUE(preview->LandsOn(false));

  // Away from the limits nothing is shown: only a reader's frames cast at all.
  reads = false;
  TurnTo(0.0f);
  EXPECT_FALSE(line->Enabled());
  EXPECT_FALSE(preview->LandsOn(true));
  EXPECT_FALSE(preview->LandsOn(false));
  reads = true;
  runner.Frames(1);
  EXPECT_TRUE(preview->LandsOn(true)) << "cast for the reader though nothing is drawn";
  EXPECT_TRUE(preview->LandsOn(false));
  EXPECT_FALSE(line->Enabled());
}

}  // namespace
}  // namespace tb
