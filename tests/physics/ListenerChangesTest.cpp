// Listeners that come and go while their bodies touch something: the physics follows a pair
// only while someone hears it, and builds only the kinds of event someone hears, so a
// listener added late must still hear the touch begin, and one added for the stays must get
// them with their points.

#include "PhysicsTestKit.h"

namespace tb::test {
namespace {

/// Hears only the beginnings of touches.
class EnterHearer : public Component {
 public:
  TB_COMPONENT(EnterHearer)
  std::vector<std::string> Heard;
  size_t PointsOfFirst = 0;
  void OnTriggerEnter(Collider&) override { Heard.push_back("TriggerEnter"); }
  void OnContactEnter(const Collision& c) override {
    if (Heard.empty()) PointsOfFirst = c.Contacts.size();
    Heard.push_back("ContactEnter");
  }
};

struct LateCase {
  const char* Name;
  bool Trigger;
};

class ListenerAddedLateTest : public PhysicsTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(ListenerAddedLateTest, HearsTheTouchBeginThenTheStaysOfWhoeverHearsThem) {
  const bool trigger = GetParam().Trigger;
  const std::string enter = trigger ? "TriggerEnter" : "ContactEnter";
  const std::string stay = trigger ? "TriggerStay" : "ContactStay";
  const std::string exit = trigger ? "TriggerExit" : "ContactExit";
  if (trigger) {
    Box(Object("Volume"), Vec3(3.0f), Vec3(0.0f), true);
  } else {
    Floor();
  }
  GameObject& ball = Object("Ball", Vec3(0.0f, 0.5f, 0.0f));
  ball.AddComponent<SphereCollider>();
  Body(ball).SetUseGravity(!trigger);
  Step(5);  // touching, with nobody listening

  EnterHearer& first = ball.AddComponent<EnterHearer>();
  Step(3);
  ASSERT_EQ(first.Heard, std::vector<std::string>{enter});
  if (!trigger) {
    EXPECT_GT(first.PointsOfFirst, 0u) << "an enter carries its points";
  }

  // Someone who hears the stays joins in the middle of the touch: stays with their points
  // from the next step, no second beginning.
  EventRecorder& later = Recorder(ball);
  Step(3);
  EXPECT_EQ(later.Sequence(), std::vector<std::string>{stay + "*"});
  EXPECT_EQ(later.Count(stay), 3);
  for (const auto& e : later.Entries) {
    if (!trigger) {
      EXPECT_FALSE(e.Contact.Contacts.empty()) << "a stay heard carries its points";
    }
  }

  ball.GetTransform().SetPosition(Vec3(0.0f, 8.0f, 0.0f));
  Step(2);
  EXPECT_EQ(later.Entries.back().Kind, exit);
  EXPECT_EQ(later.Count(exit), 1);
  EXPECT_EQ(first.Heard.size(), 1u) << "the enter-only listener hears no stays and no end";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListenerAddedLateTest, ::testing::Values(LateCase{"Contact", false}, LateCase{"Trigger", true}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(PhysicsTest, ACodeMovedBoxSlidingOnAMeshNobodyHearsIsHeardBeginWhenAListenerComes) {
  // Two things code moves, nobody listening: Bullet is told to measure nothing for them, and
  // must measure again as soon as someone hears them.
  auto quad = QuadMesh("Ground", 40.0f);
  GameObject& ground = Object("Ground");
  ground.AddComponent<MeshCollider>().SetMesh(quad.get());
  GameObject& sled = Object("Sled", Vec3(-10.0f, 0.45f, 0.0f));
  Box(sled);
  Rigidbody& body = Body(sled, true);
  auto slide = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      body.MovePosition(sled.GetTransform().Position() + Vec3(0.1f, 0.0f, 0.0f));
      Step(1);
    }
  };
  slide(10);
  EXPECT_EQ(Physics().GetStats().TouchingPairs, 0);

  EnterHearer& hearer = sled.AddComponent<EnterHearer>();
  slide(3);
  ASSERT_EQ(hearer.Heard, std::vector<std::string>{"ContactEnter"});
  EXPECT_GT(hearer.PointsOfFirst, 0u) << "the beginning carries the points measured then";
  EventRecorder& recorder = Recorder(sled);
  slide(3);
  EXPECT_EQ(recorder.Sequence(), std::vector<std::string>{"ContactStay*"});
  for (const auto& e : recorder.Entries) EXPECT_FALSE(e.Contact.Contacts.empty()) << "a stay heard carries its points";

  // Lifted off, the touch ends; set down again, it begins again.
  body.MovePosition(sled.GetTransform().Position() + Vec3(0.0f, 3.0f, 0.0f));
  Step(2);
  EXPECT_EQ(recorder.Entries.back().Kind, "ContactExit");
  body.MovePosition(sled.GetTransform().Position() - Vec3(0.0f, 3.0f, 0.0f));
  Step(1);
  slide(2);
  EXPECT_EQ(hearer.Heard, (std::vector<std::string>{"ContactEnter", "ContactEnter"}));
}

TEST_F(PhysicsTest, WhenTheOnlyListenerGoesTheTouchIsForgottenAndANewListenerHearsItBegin) {
  Floor();
  GameObject& ball = Object("Ball", Vec3(0.0f, 0.5f, 0.0f));
  ball.AddComponent<SphereCollider>();
  Body(ball);
  EventRecorder& only = Recorder(ball);
  Step(5);
  ASSERT_EQ(only.Sequence(), (std::vector<std::string>{"ContactEnter", "ContactStay*"}));
  W().Destroy(only);
  Step(2);  // gone at the end of the first frame; the next step hears nobody
  EXPECT_EQ(Physics().GetStats().TouchingPairs, 0) << "nobody hears the pair: it is not followed";

  Step(3);
  EventRecorder& next = Recorder(ball);
  Step(3);
  EXPECT_EQ(next.Sequence(), (std::vector<std::string>{"ContactEnter", "ContactStay*"}));
  EXPECT_EQ(Physics().GetStats().TouchingPairs, 1);
}

TEST_F(PhysicsTest, AListenerAddedToASleepingBodyHearsItsRestingTouchWithoutWakingIt) {
  Floor();
  GameObject& ball = Object("Ball", Vec3(0.0f, 0.5f, 0.0f));
  ball.AddComponent<SphereCollider>();
  Rigidbody& body = Body(ball);
  Step(200);  // long asleep, with nobody listening
  ASSERT_TRUE(body.IsSleeping());
  const Vec3 resting = ball.GetTransform().Position();

  EventRecorder& late = Recorder(ball);
  Step(3);
  EXPECT_EQ(late.Sequence(), std::vector<std::string>{"ContactEnter"}) << "asleep: the touch begins, no stays";
  ASSERT_EQ(late.Entries.size(), 1u);
  EXPECT_FALSE(late.Entries[0].Contact.Contacts.empty());
  EXPECT_TRUE(body.IsSleeping());
  EXPECT_EQ(ball.GetTransform().Position(), resting);

  // Woken by a push, it rolls off on the floor it was heard touching: no new beginning.
  body.AddForce(Vec3(1.0f, 0.0f, 0.0f), ForceMode::VelocityChange);
  Step(5);
  EXPECT_EQ(late.Sequence(), (std::vector<std::string>{"ContactEnter", "ContactStay*"}));
}

}  // namespace
}  // namespace tb::test
