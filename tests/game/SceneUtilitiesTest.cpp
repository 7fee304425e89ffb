/*
 * Exercises small scene components one at a time: a test builds its objects in a fresh World, sets
 * the fields it needs, lets frames pass or switches the object on, and reads the result back from
 * the transform, the component or the world. Frame lengths are passed in by hand, so the expected
 * times and angles can be worked out on paper.
 */
#include "GameTestSupport.h"

#include "engine/Clock.h"
#include "game/flow/CountChildren.h"
#include "game/flow/DestroyAfterTime.h"
#include "game/flow/HideRendererOnPlay.h"
#include "game/flow/UpdateScale.h"
#include "game/flow/rotatePlatform1.h"
#include "render/MeshRenderer.h"

namespace tb {
namespace {

struct SceneUtilitiesTest : test::GameTest {
  World world;
};

TEST_F(SceneUtilitiesTest, DestroyAfterTimeCountsGameTimeFromItsFirstFrame) {
  // Frames of 1/8 s keep the sums exact.
  GameObject& now = world.CreateObject("now");
  now.AddComponent<DestroyAfterTime>().Time = 0.0f;
  GameObject& later = world.CreateObject("later");
  later.AddComponent<DestroyAfterTime>().Time = 0.5f;
  // Traced for Time 0.5: this frame starts the wait, the next brings 0.125 s, the twenty paused
  // ones nothing, two more 0.375 s, and the last 0.5 s, when the object goes.
  world.Frame(0.125f);  // first frames: both start waiting
  EXPECT_NE(world.Find("now"), nullptr);
  world.Frame(0.125f);
  EXPECT_EQ(world.Find("now"), nullptr) << "Time 0: the frame after the first frame";

  Time::SetTimeScale(0.0f);  // paused: game time stands still
  for (int i = 0; i < 20; ++i) world.Frame(0.125f);
  EXPECT_NE(world.Find("later"), nullptr);
  Time::SetTimeScale(1.0f);
  world.Frame(0.125f);
  world.Frame(0.125f);
  EXPECT_NE(world.Find("later"), nullptr) << "0.375 s of game time so far";
  world.Frame(0.125f);
  EXPECT_EQ(world.Find("later"), nullptr);
}

TEST_F(SceneUtilitiesTest, UpdateScaleKeepsTheLengthAndMirrorsAFrontPiece) {
  struct Case {
    float ParentZ;
    bool Front;
    Vec3 Scale;
  };
  // The piece's z scale is 1.5 divided by the parent's, so the length seen from outside stays 1.5:
  // 2 * 0.75 and -3 * -0.5. A front piece gets the opposite sign, -0.75 under a parent of 2.
  const std::vector<Case> cases{
      {2.0f, false, {0.5f, 0.5f, 0.75f}},
      {2.0f, true, {0.5f, 0.5f, -0.75f}},
      {-3.0f, false, {0.5f, 0.5f, -0.5f}},
      {0.0f, false, {1.0f, 1.0f, 1.0f}},  // no finite length: the scale is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ParentZ << (c.Front ? " front" : ""));
    GameObject& parent = world.CreateObject("parent");
    parent.GetTransform().SetLocalScale({1.0f, 1.0f, c.ParentZ});
    GameObject& piece = world.CreateObject("piece", &parent.GetTransform());
    piece.AddComponent<UpdateScale>().frontpart = c.Front;
    world.Frame(0.01f);
    const Vec3 s = piece.GetTransform().LocalScale();
    EXPECT_FLOAT_EQ(s.x, c.Scale.x);
    EXPECT_FLOAT_EQ(s.y, c.Scale.y);
    EXPECT_FLOAT_EQ(s.z, c.Scale.z);
    world.Destroy(parent);
  }
}

TEST_F(SceneUtilitiesTest, RotatePlatformTurnsAboutItsOwnYBySpeedTimesTime) {
  // Tilted so that its own y is not the world's: the turn must keep its own up.
  auto make = [&](float speed) -> Transform& {
    GameObject& o = world.CreateObject("platform");
    o.GetTransform().SetLocalEulerAngles({60.0f, 0.0f, 0.0f});
    o.AddComponent<rotatePlatform1>().rotateSpeed = speed;
    return o.GetTransform();
  };
  Transform& forwards = make(90.0f);
  Transform& backwards = make(-90.0f);
  const Vec3 up = forwards.Up(), start = forwards.Forward();
  world.Frame(0.5f);  // 45 degrees each, opposite ways
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
  // hence the clamp.
  auto angle = [](Vec3 a, Vec3 b) { return glm::degrees(std::acos(glm::clamp(glm::dot(a, b), -1.0f, 1.0f))); };
  EXPECT_NEAR(angle(start, forwards.Forward()), 45.0f, 0.01f);
  EXPECT_NEAR(angle(start, backwards.Forward()), 45.0f, 0.01f);
  EXPECT_NEAR(angle(forwards.Forward(), backwards.Forward()), 90.0f, 0.01f);
  // The tolerance is wider than above because acos is steep near 1: an error of 6e-8 in the dot
  // product already shows as about 0.02 degrees.
  EXPECT_NEAR(angle(up, forwards.Up()), 0.0f, 0.05f);
  EXPECT_NEAR(angle(up, backwards.Up()), 0.0f, 0.05f);
}

TEST_F(SceneUtilitiesTest, CountChildrenCountsDirectChildrenOnRequest) {
  GameObject& o = world.CreateObject("parent");
  auto& counter = o.AddComponent<CountChildren>();
  GameObject& child = world.CreateObject("a", &o.GetTransform());
  world.CreateObject("b", &o.GetTransform());
  world.CreateObject("grandchild", &child.GetTransform());
  // Adding children changes nothing by itself; the count waits for the named call and then leaves
  // the grandchild out.
  EXPECT_EQ(counter.ChildCount, 0);
  EXPECT_TRUE(counter.Call("Count"));
  EXPECT_EQ(counter.ChildCount, 2);
}

TEST_F(SceneUtilitiesTest, HideRendererOnPlaySwitchesOffOnlyTheMeshRenderer) {
  GameObject& o = world.CreateObject("trigger box");
  // Kept inactive while components are added, so that the renderer can be seen enabled first and
  // HideRendererOnPlay takes effect at activation.
  o.SetActive(false);
  auto& renderer = o.AddComponent<MeshRenderer>();
  auto& other = o.AddComponent<CountChildren>();
  o.AddComponent<HideRendererOnPlay>();
  EXPECT_TRUE(renderer.Enabled());
  o.SetActive(true);
  EXPECT_FALSE(renderer.Enabled());
  EXPECT_TRUE(other.Enabled());
  world.CreateObject("bare").AddComponent<HideRendererOnPlay>();  // nothing to hide: nothing happens
}

}  // namespace
}  // namespace tb
