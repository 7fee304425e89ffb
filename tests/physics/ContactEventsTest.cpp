// Contact events: the own collider of each point on a compound body, normals and sides, the
// enter / stay / exit sequence, and bodies destroyed in the middle of a contact.

#include "PhysicsTestKit.h"

#include <algorithm>

namespace tb::test {
namespace {

TEST_F(PhysicsTest, ContactPointsNameTheOwnChildColliderOfACompoundBody) {
  // A pillar under the right half of a two-box body.
  GameObject& pillar = Object("Pillar", Vec3(1.0f, -0.5f, 0.0f));
  // The pillar spans x 0.6 to 1.4 and the right box 0.55 to 1.45, while the left box ends at
  // -0.55, so the right box is the one that lands.
  BoxCollider& pillarCollider = Box(pillar, Vec3(0.8f, 1.0f, 0.8f));
  EventRecorder& onPillar = Recorder(pillar);

  GameObject& body = Object("Body", Vec3(0.0f, 0.6f, 0.0f));
  Body(body);
  EventRecorder& onBody = Recorder(body);
  GameObject& left = Object("Left", Vec3(-1.0f, 0.6f, 0.0f), &body.GetTransform());
  GameObject& right = Object("Right", Vec3(1.0f, 0.6f, 0.0f), &body.GetTransform());
  BoxCollider& leftCollider = Box(left, Vec3(0.9f, 0.2f, 0.9f));
  BoxCollider& rightCollider = Box(right, Vec3(0.9f, 0.2f, 0.9f));
  EventRecorder& onLeft = Recorder(left);
  EventRecorder& onRight = Recorder(right);

  Step(20);

  ASSERT_GE(onBody.Count("ContactEnter"), 1);
  // An exit among the entries must name the pillar's collider too; with no points it just skips
  // the inner loop.
  for (const auto& e : onBody.Entries) {
    EXPECT_EQ(e.OtherCollider, &pillarCollider);
    for (const ContactPoint& p : e.Contact.Contacts) {
      EXPECT_EQ(p.ThisCollider, &rightCollider);
      EXPECT_EQ(p.OtherCollider, &pillarCollider);
      EXPECT_GT(p.Normal.y, 0.9f) << "from the pillar towards the body";
    }
  }
  EXPECT_GE(onRight.Count("ContactEnter"), 1) << "the child collider's own object hears it too";
  // An event goes to the touching collider's object and to the body's object, not to a sibling
  // collider under the same body.
  EXPECT_EQ(onLeft.Entries.size(), 0u);
  ASSERT_GE(onPillar.Count("ContactEnter"), 1);
  const Collision& seenByPillar = onPillar.Entries.front().Contact;
  EXPECT_EQ(seenByPillar.OtherCollider, &rightCollider);
  EXPECT_EQ(seenByPillar.OtherRigidbody, body.GetComponent<Rigidbody>());
  // Object and rigidbody differ here: the object is the child that holds the collider, the
  // rigidbody sits on its parent.
  EXPECT_EQ(seenByPillar.OtherObject, &right);
  ASSERT_FALSE(seenByPillar.Contacts.empty());
  EXPECT_EQ(seenByPillar.Contacts[0].ThisCollider, &pillarCollider);
  // The same touch from the other side: each listener finds itself as ThisCollider and a normal
  // pointing towards it, so up for the body is down for the pillar.
  EXPECT_LT(seenByPillar.Contacts[0].Normal.y, -0.9f);
  EXPECT_NE(&leftCollider, &rightCollider);
}

TEST_F(PhysicsTest, RestingContactStaysUntilTheBodyIsLiftedAway) {
  Floor();
  GameObject& ball = Object("Ball", Vec3(0.0f, 0.6f, 0.0f));
  ball.AddComponent<SphereCollider>();
  Body(ball);
  EventRecorder& onBall = Recorder(ball);
  Step(50);
  // Sequence folds the repeated stays into one starred entry, so the check does not depend on the
  // step in which the ball lands.
  EXPECT_EQ(onBall.Sequence(), (std::vector<std::string>{"ContactEnter", "ContactStay*"}));
  EXPECT_EQ(onBall.Count("ContactEnter"), 1);

  ball.GetTransform().SetPosition(Vec3(0.0f, 5.0f, 0.0f));
  Step(2);
  EXPECT_EQ(onBall.Count("ContactExit"), 1);
  EXPECT_EQ(onBall.Entries.back().Kind, "ContactExit");
  // An exit has no points, so a handler must not read the first one without looking.
  EXPECT_TRUE(onBall.Entries.back().Contact.Contacts.empty());
}

// Who destroys what in the first contact callback.
enum class Destroy { BallInItsOwnCallback, BallFromTheFloorsCallback, OnlyTheBallsBody };

class DestroyMidContactTest : public PhysicsTest, public ::testing::WithParamInterface<Destroy> {};

TEST_P(DestroyMidContactTest, ReportsNothingLaterAndCrashesNothing) {
  GameObject& floor = Floor();
  EventRecorder& onFloor = Recorder(floor);
  GameObject& ball = Object("Ball", Vec3(0.0f, 0.5f, 0.0f));
  ball.AddComponent<SphereCollider>();
  Rigidbody& body = Body(ball);
  EventRecorder& onBall = Recorder(ball);

  bool done = false;
  int ballHeard = 0;  // counted here: the ball's recorder may be gone
  // Runs its destruction once, however many events follow; a second call would destroy something
  // already on its way out.
  auto act = [&] {
    if (done) return;
    done = true;
    if (GetParam() == Destroy::OnlyTheBallsBody) {
      // The ball, its collider and its recorder live on in this case, so the counts below also
      // show that the collider left without a body reports nothing.
      W().Destroy(body);
    } else {
      W().Destroy(ball);
    }
  };
  onBall.OnEvent = [&](const EventRecorder::Entry&) {
    ++ballHeard;
    if (GetParam() != Destroy::BallFromTheFloorsCallback) act();
  };
  if (GetParam() == Destroy::BallFromTheFloorsCallback) onFloor.OnEvent = [&](const EventRecorder::Entry&) { act(); };

  // One frame of five steps: the destruction takes effect only at its end.
  W().Frame(0.1f);
  ASSERT_TRUE(done);
  const size_t floorHeard = onFloor.Entries.size();
  // The frame's remaining steps run before the destruction takes effect, and even they must bring
  // no stay.
  EXPECT_EQ(floorHeard, 1u) << "nothing after the callback that destroyed";
  // The floor is told first: its callback can still keep the event from the ball, giving 0, while
  // the ball's own callback comes too late to keep it from the floor.
  EXPECT_EQ(ballHeard, GetParam() == Destroy::BallFromTheFloorsCallback ? 0 : 1);
  // The destruction is complete by now, and it must not show up as a late exit either.
  Step(20);
  EXPECT_EQ(onFloor.Entries.size(), floorHeard);
  EXPECT_EQ(ballHeard, GetParam() == Destroy::BallFromTheFloorsCallback ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyMidContactTest,
                         ::testing::Values(Destroy::BallInItsOwnCallback, Destroy::BallFromTheFloorsCallback,
                                           Destroy::OnlyTheBallsBody));

TEST_F(PhysicsTest, CodeMovedBodyTouchingADynamicOneReportsToBoth) {
  Floor();
  GameObject& marble = Object("Marble", Vec3(0.0f, 0.5f, 0.0f));
  marble.AddComponent<SphereCollider>();
  Rigidbody& marbleBody = Body(marble);
  EventRecorder& onMarble = Recorder(marble);
  GameObject& rider = Object("Rider", Vec3(-3.0f, 0.5f, 0.0f));
  Box(rider, Vec3(1.0f));
  Rigidbody& riderBody = Body(rider, true);
  EventRecorder& onRider = Recorder(rider);
  Step(5);
  // The rider sweeps in with MovePosition: the marble is pushed along, not teleported through.
  for (int i = 0; i < 50; ++i) {
    // The target is measured from where the last step left the rider, so a step has to follow each
    // call. Fifty moves of 0.1 take it from x -3 to 2, past the marble's start at 0.
    riderBody.MovePosition(rider.GetTransform().Position() + Vec3(0.1f, 0.0f, 0.0f));
    Step(1);
  }
  EXPECT_GE(onRider.Count("ContactEnter"), 1);
  EXPECT_GE(onMarble.Count("ContactEnter"), 1);
  EXPECT_GT(marble.GetTransform().Position().x, rider.GetTransform().Position().x);
  // The rider covers 0.1 in a step of 0.02 s, which is 5 units a second, so 0.5 leaves wide room
  // for friction and slip.
  EXPECT_GT(marbleBody.Velocity().x, 0.5f);
}

}  // namespace
}  // namespace tb::test
