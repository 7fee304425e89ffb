// Trigger events of bodies that code moves every step (the riders) against static volumes,
// the attached body of a trigger's collider, and which pairs of still things never meet.

#include "PhysicsTestKit.h"

#include <algorithm>

namespace tb::test {
namespace {

/// Moves its object along x every physics step, by transform or by MovePosition.
class Mover : public Component {
 public:
  TB_COMPONENT(Mover)
  float Speed = 12.5f;  // units per second: 0.25 per step
  // When true, the object must also carry a Rigidbody, because the step dereferences it without a
  // check.
  bool UseMovePosition = false;
  // Each step starts from the position the transform reports now, so the moves add up: at the
  // default speed 12.5 * 0.02 gives 0.25 units per step.
  void OnPhysicsStep() override {
    const Vec3 next = GetTransform().Position() + Vec3(Speed * 0.02f, 0.0f, 0.0f);
    if (UseMovePosition) {
      GetGameObject().GetComponent<Rigidbody>()->MovePosition(next);
    } else {
      GetTransform().SetPosition(next);
    }
  }
};

// The parameter goes straight into Mover::UseMovePosition, so the same expectations hold for both
// ways of moving a body.
class TriggerEventsTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TriggerEventsTest, CodeMovedBodyEntersOnceStaysWhileInsideAndExitsOnce) {
  GameObject& volume = Object("Gate");
  Box(volume, Vec3(2.0f), Vec3(0.0f), true);
  EventRecorder& volumeEvents = Recorder(volume);

  GameObject& rider = Object("Rider", Vec3(-5.0f, 0.0f, 0.0f));
  Box(rider, Vec3(0.5f));
  Body(rider, true);
  rider.AddComponent<Mover>().UseMovePosition = GetParam();
  EventRecorder& riderEvents = Recorder(rider);
  std::vector<float> stayXs;
  // The position is sampled while the event is being delivered, so the check after the run can
  // tell where the rider stood at each stay.
  riderEvents.OnEvent = [&](const EventRecorder::Entry& e) {
    if (e.Kind == "TriggerStay") stayXs.push_back(rider.GetTransform().Position().x);
  };

  Step(40);  // from x = -5 to x = +5

  // The starred entry stands for a whole run of stays, so the sequence is the same however many
  // steps the rider spends inside.
  const std::vector<std::string> expected{"TriggerEnter", "TriggerStay*", "TriggerExit"};
  EXPECT_EQ(riderEvents.Sequence(), expected);
  EXPECT_EQ(volumeEvents.Sequence(), expected);
  // The boxes overlap for |x| < 1 + 0.25 = 1.25, a stretch of 2.5 units or about ten steps; asking
  // for six leaves room for the steps at either end.
  EXPECT_GE(riderEvents.Count("TriggerStay"), 6);
  // 1.25 is the sum of the half sizes; the 0.26 on top allows one step of 0.25 and a little
  // rounding.
  for (float x : stayXs) EXPECT_LE(std::fabs(x), 1.25f + 0.26f) << "a stay outside the volume";
  for (const auto& e : riderEvents.Entries) EXPECT_EQ(e.Other, "Gate");
  for (const auto& e : volumeEvents.Entries) EXPECT_EQ(e.Other, "Rider");
}

INSTANTIATE_TEST_SUITE_P(ByTransformAndByMovePosition, TriggerEventsTest, ::testing::Values(false, true));

TEST_F(PhysicsTest, TriggerOnChildColliderNamesTheBodyAboveItAndReachesBothObjects) {
  // A limit volume: the component sits on the body's object, the trigger on a child.
  GameObject& limit = Object("Limit");
  Rigidbody& limitBody = Body(limit, true);
  EventRecorder& onBody = Recorder(limit);
  GameObject& volume = Object("Volume", Vec3(0.0f), &limit.GetTransform());
  BoxCollider& volumeCollider = Box(volume, Vec3(2.0f), Vec3(0.0f), true);
  EventRecorder& onVolume = Recorder(volume);

  GameObject& rider = Object("Rider", Vec3(-3.0f, 0.0f, 0.0f));
  BoxCollider& riderCollider = Box(rider, Vec3(0.5f));
  Body(rider, true);
  rider.AddComponent<Mover>();
  EventRecorder& onRider = Recorder(rider);

  // Twelve steps of 0.25 bring the rider from x = -3 to the centre of the volume, so it has
  // entered and not yet left.
  Step(12);

  ASSERT_EQ(onRider.Count("TriggerEnter"), 1);
  EXPECT_EQ(onRider.Entries[0].OtherCollider, &volumeCollider);
  EXPECT_EQ(volumeCollider.AttachedRigidbody(), &limitBody);
  EXPECT_EQ(onBody.Count("TriggerEnter"), 1);
  EXPECT_EQ(onVolume.Count("TriggerEnter"), 1);
  ASSERT_FALSE(onBody.Entries.empty());
  EXPECT_EQ(onBody.Entries[0].OtherCollider, &riderCollider);
}

TEST_F(PhysicsTest, TriggerAppearingAroundAStillBodyReportsEnter) {
  GameObject& rider = Object("Rider");
  Box(rider, Vec3(0.5f));
  Body(rider, true);
  EventRecorder& onRider = Recorder(rider);
  // These steps run before the volume exists, so the enter cannot come from the rider moving or
  // arriving.
  Step(3);

  GameObject& volume = Object("Volume");
  Box(volume, Vec3(2.0f), Vec3(0.0f), true);
  Step(3);
  EXPECT_EQ(onRider.Sequence(), (std::vector<std::string>{"TriggerEnter", "TriggerStay*"}));
}

TEST_F(PhysicsTest, DeactivatedTriggerEndsWithExitAndComesBackWithEnter) {
  GameObject& volume = Object("Volume");
  Box(volume, Vec3(2.0f), Vec3(0.0f), true);
  GameObject& rider = Object("Rider");
  Box(rider, Vec3(0.5f));
  // Without gravity the dynamic body hangs at the origin; falling out of the volume would cause an
  // exit of its own and spoil the counts.
  Body(rider, false).SetUseGravity(false);
  EventRecorder& onRider = Recorder(rider);
  Step(3);
  ASSERT_EQ(onRider.Count("TriggerEnter"), 1);

  // Out of queries at once, out of the simulation (with an exit) at the next step.
  volume.SetActive(false);
  // No step has run since the deactivation. The ray accepts triggers, so a volume still open to
  // queries would be hit first, at y = 1, before the rider's top at 0.25.
  const auto hit = Physics().Raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), 10.0f, LayerMask::All(), QueryTriggerInteraction::Collide);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->Object, &rider);
  Step(3);
  EXPECT_EQ(onRider.Count("TriggerExit"), 1);

  volume.SetActive(true);
  Step(3);
  // The count runs over the whole test: one enter from the start and one from the return.
  EXPECT_EQ(onRider.Count("TriggerEnter"), 2);
}

TEST_F(PhysicsTest, StillKinematicBodiesNeverPairButOneMovedIntoAnotherReportsContacts) {
  // A wall of touching kinematic voxels on a static floor: nothing moves, nothing pairs.
  Floor(-0.5f);
  std::vector<GameObject*> voxels;
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      // Unit boxes at unit spacing share faces with their neighbours, so the missing pairs are not
      // due to gaps.
      GameObject& v = Object("Voxel", Vec3(x * 1.0f, y * 1.0f, 0.0f));
      Box(v, Vec3(1.0f));
      Body(v, true);
      voxels.push_back(&v);
    }
  }
  EventRecorder& first = Recorder(*voxels[0]);
  Step(5);
  EXPECT_EQ(Physics().GetStats().Pairs, 0);
  EXPECT_TRUE(first.Entries.empty());

  // A rider moved by code into the first voxel meets it.
  GameObject& rider = Object("Rider", Vec3(-2.0f, 0.0f, 0.0f));
  Box(rider, Vec3(1.0f));
  Body(rider, true);
  rider.AddComponent<Mover>().Speed = 5.0f;
  EventRecorder& onRider = Recorder(rider);
  // At 5 * 0.02 = 0.1 per step the rider goes from x = -2 to about -1, where its face reaches the
  // voxel's at x = -0.5.
  Step(10);
  EXPECT_GE(onRider.Count("ContactEnter"), 1);
  EXPECT_GE(first.Count("ContactEnter"), 1);
  // The rider may meet other things too, and the voxels all share one name, so the contact is
  // picked by the object's address.
  const auto it = std::find_if(onRider.Entries.begin(), onRider.Entries.end(), [&](const EventRecorder::Entry& e) {
    return e.Kind == "ContactEnter" && &e.OtherCollider->GetGameObject() == voxels[0];
  });
  ASSERT_NE(it, onRider.Entries.end());
  const Collision& c = it->Contact;
  ASSERT_FALSE(c.Contacts.empty());
  EXPECT_EQ(c.OtherRigidbody, voxels[0]->GetComponent<Rigidbody>());
  EXPECT_LT(c.Contacts[0].Normal.x, -0.9f) << "the normal points from the voxel towards the rider";
}

TEST_F(PhysicsTest, KinematicBodiesMovedTogetherStillNeverPair) {
  GameObject& creature = Object("Creature");
  for (int i = 0; i < 20; ++i) {
    GameObject& v = Object("Voxel", Vec3(i * 1.0f, 0.0f, 0.0f), &creature.GetTransform());
    Box(v, Vec3(1.0f));
    Body(v, true);
  }
  Step(2);
  // Only the parent is moved; the touching voxels follow it and keep their places relative to one
  // another.
  for (int i = 0; i < 5; ++i) {
    creature.GetTransform().Translate(Vec3(0.0f, 0.0f, 1.0f), Space::World);
    creature.GetTransform().Rotate(Vec3(0.0f, 10.0f, 0.0f));
    Step(1);
  }
  EXPECT_EQ(Physics().GetStats().Pairs, 0);
}

}  // namespace
}  // namespace tb::test
