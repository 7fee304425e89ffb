// Marbles: waking as the player comes near, collection, the knock-out by a bumper, merging of
// equal merge indices (and only those, once, and not within a second of being made), the pop
// and the tables by merge index, the hand-over at the finish; the magnet's pull; the marble
// gates that copy or destroy what passes them.

#include "MarbleRig.h"

#include "VecExpect.h"
#include "game/core/GateComponent.h"
#include "game/voxel/CannonController.h"

#include <algorithm>

namespace tb::test {
namespace {

// Drives marbles, magnets and marble gates in a small built world and checks how the marbles move
// and which are left. Contacts and triggers are often delivered by hand, through Touch or a direct
// OnTriggerEnter call, so a test decides who meets whom and in which order. Merges, copies and
// removals show up only after some frames, which is why the tests step the world before they count
// marbles and read a colour or position beforehand. Merge indices are compared sorted, since the
// order in which the world lists marbles does not matter to the rules.
std::vector<int> IndicesOf(const std::vector<MarbleComponent*>& marbles) {
  std::vector<int> out;
  for (const MarbleComponent* m : marbles) out.push_back(m->MergeIndex());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MarbleTest, TwoCollectedMarblesOfOneIndexMergeIntoOneOfTheNextAndNothingElseMerges) {
  struct Case {
    const char* Name;
    bool Merge;
    int A, B;
    float LockB;  // B's merge lock left (a marble made less than a second ago)
    std::vector<int> After;
  };
  // Two marbles of index 2 leave a single 3. In the last three cases both stay, held back by
  // unequal indices, by the switch, or by B's lock of half a second, which three frames do not use
  // up.
  for (const Case& c : {Case{"equal", true, 0, 0, 0.0f, {1}}, Case{"equal at 2", true, 2, 2, 0.0f, {3}},
                        Case{"different", true, 0, 1, 0.0f, {0, 1}}, Case{"merging off", false, 0, 0, 0.0f, {0, 0}},
                        Case{"too new", true, 0, 0, 0.5f, {0, 0}}}) {
    Build({.Merge = c.Merge});
    MarbleComponent& a = Collected(Vec3(-0.5f, kFloorY + 0.5f, kPlayerZ - 8.0f), c.A);
    MarbleComponent& b = Collected(Vec3(0.5f, kFloorY + 0.5f, kPlayerZ - 8.0f), c.B);
    b.SetMergeTimer(c.LockB);
    // The engine tells both marbles of the one contact.
    Touch(a, b.GetGameObject());
    Touch(b, a.GetGameObject());
    Frames(3);
    EXPECT_EQ(IndicesOf(Marbles()), c.After) << c.Name;
  }
}

TEST_F(MarbleTest, OfThreeTouchingMarblesTwoMergeAndTheThirdStays) {
  Build();
  MarbleComponent& a = Collected(Vec3(-1.0f, kFloorY + 0.5f, kPlayerZ - 8.0f));
  MarbleComponent& b = Collected(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ - 8.0f));
  MarbleComponent& c = Collected(Vec3(1.0f, kFloorY + 0.5f, kPlayerZ - 8.0f));
  // The first contact pairs a with b. The later three each name a or b, so c keeps finding
  // partners that are already spoken for and must be left alone.
  Touch(a, b.GetGameObject());
  Touch(b, c.GetGameObject());
  Touch(c, a.GetGameObject());
  Touch(c, b.GetGameObject());
  Frames(3);
  const std::vector<MarbleComponent*> left = Marbles();
  EXPECT_EQ(IndicesOf(left), (std::vector<int>{0, 1}));
  EXPECT_NE(std::find(left.begin(), left.end(), &c), left.end()) << "the third marble was taken";
  // The merged marble is born in the group: the cannon must not lose it.
  for (const MarbleComponent* m : left) {
    if (m->MergeIndex() == 1) {
      EXPECT_TRUE(m->CanMagnet());
      // Halfway between a at -1 and b at 0, raised by half a unit times the size of index 1, so
      // 0.75 above the floor. The wide tolerance allows for movement in the frames since.
      ExpectVecNear(m->GetTransform().Position(), Vec3(-0.5f, kFloorY + 0.5f * 1.5f, kPlayerZ - 8.0f), 1.5f);
    }
  }
}

TEST_F(MarbleTest, AMergedMarblePopsFromDoubleSizeAndTakesTheTablesEntryClampedToTheLast) {
  Build();
  GameObject* merged = MarbleComponent::InstantiateMarble(Vec3(0.0f, kFloorY + 1.0f, kPlayerZ + 30.0f), {}, 5);
  ASSERT_NE(merged, nullptr);
  Frames(1);
  // Index 5 is past the three entries: the last multiplier (2) and the last colour.
  EXPECT_GT(merged->GetTransform().LocalScale().x, 2.0f) << "no pop from double size";
  Seconds(0.3f);
  ExpectVecNear(merged->GetTransform().LocalScale(), Vec3(2.0f), 1e-3f);
  EXPECT_EQ(merged->GetComponent<MeshRenderer>()->DrawnColor(), Color(0, 0, 1, 1));

  GameObject* copy = MarbleComponent::InstantiateMarble(Vec3(4.0f, kFloorY + 1.0f, kPlayerZ + 30.0f), {}, 0);
  Frames(1);
  ExpectVecNear(copy->GetTransform().LocalScale(), Vec3(1.0f), 1e-4f);  // a plain copy has the template's size
  EXPECT_EQ(copy->GetComponent<MeshRenderer>()->DrawnColor(), Color(1, 0, 0, 1));
  // Thrown towards the player: 12 units a second across, 1.8 up.
  const Vec3 v = copy->GetComponent<Rigidbody>()->Velocity();
  // The throw may point sideways as well as back, so the speed across is taken from x and z
  // together; the sign of z then tells that it heads for the player, who is 30 units behind.
  EXPECT_NEAR(std::hypot(v.x, v.z), 12.0f, 0.5f);
  EXPECT_LT(v.z, 0.0f) << "thrown away from the player";
}

TEST_F(MarbleTest, AWaitingMarbleWakesWhenThePlayerComesWithinRange) {
  Build({.Playing = false});
  // These two distances bracket the wake range: 14.9 is already inside, 15.3 is not.
  MarbleComponent& near = Place(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ + 14.9f));
  MarbleComponent& far = Place(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ + 15.3f));
  // Placed with the level: they learn of the player when the level is announced.
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{0, level});
  Frames(2);
  ASSERT_TRUE(near.RB()->IsKinematic());
  EXPECT_NEAR(near.GetTransform().Position().y, kFloorY + 0.51f * 1.0f, 1e-3f) << "not settled on the track";
  manager->SetState(GameStateEnum::Playing);
  MessageBusStatic::Bus().Send(GameEvents::Start{0});
  // No frame has run since the message, so this waking comes from the Start message itself and not
  // from a later step.
  EXPECT_FALSE(near.RB()->IsKinematic()) << "within range at the start: awake at once";
  EXPECT_TRUE(far.RB()->IsKinematic());
  Frames(1);
  // After one step the gap is about 15.3 - 0.2 = 15.1, still out of range; three more bring it to
  // about 14.5.
  EXPECT_TRUE(far.RB()->IsKinematic());
  Frames(3);  // the player rolls 0.2 units a step
  EXPECT_FALSE(far.RB()->IsKinematic());
}

TEST_F(MarbleTest, ATouchCollectsAndABumperKnocksAMarbleOutOfTheGroupForGood) {
  Build();
  MarbleComponent& m = Place(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ - 5.0f));
  MessageBusStatic::Bus().Send(GameEvents::Start{0});
  Touch(m, *playerObject);
  EXPECT_TRUE(m.CanMagnet());
  EXPECT_TRUE(m.GetGameObject().CompareTag(R::Tag::Player));
  EXPECT_FALSE(m.RB()->IsKinematic());
  EXPECT_EQ(m.RB()->Drag(), 0.0f);

  GameObject& bumper = world->CreateObject("Bumper");
  bumper.SetTag(R::Tag::JumpTrigger);
  const Vec3 at = m.GetTransform().Position();
  // The contact point lies one unit to the marble's side, which makes the expected push run along
  // x and easy to tell from the lift.
  Touch(m, bumper, at + Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m.Dropped());
  EXPECT_FALSE(m.CanMagnet());
  Frames(1);
  // A unit impulse towards the contact point and one straight up (mass 1).
  const Vec3 v = m.RB()->Velocity();
  EXPECT_NEAR(v.x, 1.0f, 0.15f);
  EXPECT_GT(v.y, 0.5f);
  // Touching the group again brings the tag back, not the magnet's pull.
  Touch(m, *playerObject);
  EXPECT_TRUE(m.Dropped());
}

TEST_F(MarbleTest, TheFinishQueuesACollectedMarbleAndDestroysEveryMarble) {
  Build();
  CannonController& cannon = world->CreateObject("Cannon").AddComponent<CannonController>();
  GameObject& finish = world->CreateObject("Finish");
  finish.SetTag(R::Tag::Finish);
  BoxCollider& box = finish.AddComponent<BoxCollider>();
  box.SetIsTrigger(true);
  MessageBusStatic::Bus().Send(GameEvents::Start{0});
  MarbleComponent& collected = Collected(Vec3(-2.0f, kFloorY + 0.5f, kPlayerZ + 40.0f), 2);
  MarbleComponent& loose = Place(Vec3(2.0f, kFloorY + 0.5f, kPlayerZ + 40.0f));
  Frames(1);
  // Read now, because the finish destroys the marble and the reference is dead after the next
  // frame.
  const Color colour = collected.CurrentColor();
  collected.OnTriggerEnter(box);
  loose.OnTriggerEnter(box);
  ASSERT_EQ(cannon.Balls().size(), 1u);
  EXPECT_EQ(cannon.Balls().front().MergeIndex, 2);
  EXPECT_EQ(cannon.Balls().front().Color, colour);
  Frames(1);
  EXPECT_TRUE(Marbles().empty());
}

// --- The magnet --------------------------------------------------------------------------------

TEST_F(MarbleTest, TheMagnetPullsCollectedMarblesLikeASpringAndNothingElse) {
  // Without a floor and with gravity off, the magnet's pull is what sets the marbles moving, so
  // their speeds can be compared directly.
  Build({.Floor = false});
  GameObject& m = world->CreateObject("Magnet");
  m.GetTransform().SetPosition({50.0f, 0.0f, 0.0f});
  MagnetComponent& own = m.AddComponent<MagnetComponent>();
  own.MagnetLayer = LayerMask::Of(MarbleLayer);
  own.MagnetForce = 100.0f;
  magnet->MagnetForce = 0.0f;  // the player's own stays out of it
  auto marble = [&](Vec3 offset, bool collected) -> MarbleComponent& {
    MarbleComponent& c = collected ? Collected(Vec3(50.0f, 0.0f, 0.0f) + offset) : Place(Vec3(50.0f, 0.0f, 0.0f) + offset);
    c.RB()->SetIsKinematic(false);
    c.RB()->SetUseGravity(false);
    return c;
  };
  MarbleComponent& at4 = marble(Vec3(4.0f, 0.0f, 0.0f), true);
  MarbleComponent& at8 = marble(Vec3(0.0f, 0.0f, 8.0f), true);
  // At the magnet's centre there is no direction to pull in; the speed must come out as zero, and
  // a NaN would fail the check too.
  MarbleComponent& centre = marble(Vec3(0.0f), true);
  MarbleComponent& loose = marble(Vec3(-4.0f, 0.0f, 0.0f), false);
  MarbleComponent& dropped = marble(Vec3(0.0f, 0.0f, -4.0f), true);
  GameObject& bumper = world->CreateObject("Bumper");
  bumper.SetTag(R::Tag::JumpTrigger);
  MarbleComponent& beyond = marble(Vec3(0.0f, 0.0f, -11.0f), true);
  MessageBusStatic::Bus().Send(GameEvents::Start{0});
  Touch(dropped, bumper, dropped.GetTransform().Position());  // a zero push: only the lift
  dropped.RB()->SetVelocity(Vec3(0.0f));
  Frames(1);

  const float v4 = glm::length(at4.RB()->Velocity()), v8 = glm::length(at8.RB()->Velocity());
  EXPECT_GT(v4, 0.0f);
  EXPECT_NEAR(v8 / v4, 2.0f, 0.05f) << "the pull grows with the distance";
  EXPECT_LT(at4.RB()->Velocity().x, 0.0f) << "pulled away from the magnet";
  ExpectVecNear(centre.RB()->Velocity(), Vec3(0.0f), 1e-5f);
  ExpectVecNear(loose.RB()->Velocity(), Vec3(0.0f), 1e-5f);
  // The magnet lies along z from this marble, so a pull would show there; the lift from the bumper
  // acts on y and is not looked at.
  EXPECT_NEAR(dropped.RB()->Velocity().z, 0.0f, 1e-5f);
  ExpectVecNear(beyond.RB()->Velocity(), Vec3(0.0f), 1e-5f);

  // Out of play it pulls nothing.
  at4.RB()->SetVelocity(Vec3(0.0f));
  // The marble was just stopped and is still in reach, so speed after this change of state could
  // only be a new pull.
  manager->SetState(GameStateEnum::WaitForShooting);
  Frames(1);
  ExpectVecNear(at4.RB()->Velocity(), Vec3(0.0f), 1e-5f);
}

TEST_F(MarbleTest, TheMagnetReachesAMarbleWhoseSphereItTouches) {
  // The same reach whether the magnet measures the marbles' spheres itself or, because one
  // marble carries another collider too, asks the physics world's overlap query.
  for (const bool otherCollider : {false, true}) {
    SCOPED_TRACE(otherCollider ? "through the overlap query" : "measured sphere to sphere");
    Build({.Floor = false});
    GameObject& m = world->CreateObject("Magnet");
    m.GetTransform().SetPosition({50.0f, 0.0f, 0.0f});
    MagnetComponent& own = m.AddComponent<MagnetComponent>();
    own.MagnetLayer = LayerMask::Of(MarbleLayer);
    own.MagnetForce = 100.0f;
    magnet->MagnetForce = 0.0f;  // the player's own stays out of it
    // World radius of a marble at template size, used below to place spheres just inside or
    // outside the magnet's reach of 10.
    const float r = holder->Marble->GetComponent<SphereCollider>()->Radius() * holder->Marble->GetTransform().LocalScale().x;
    auto marble = [&](Vec3 at) -> MarbleComponent& {
      MarbleComponent& c = Collected(at);
      c.RB()->SetIsKinematic(false);
      c.RB()->SetUseGravity(false);
      return c;
    };
    // The centre is 10 + r - 0.05 from the magnet, so the two spheres overlap by 0.05; the next
    // marble leaves a gap of 0.05 instead. Each marble sits in an axis direction of its own, which
    // keeps them from touching one another.
    MarbleComponent& touching = marble({60.0f + r - 0.05f, 0.0f, 0.0f});
    MarbleComponent& apart = marble({50.0f, 0.0f, 10.0f + r + 0.05f});
    MarbleComponent& big = marble({50.0f, -(10.0f + 2.0f * r - 0.05f), 0.0f});
    // At twice the size its radius is 2r, and the distance of 10 + 2r - 0.05 overlaps by the same
    // 0.05; measured with the template's r it would be missed.
    big.GetTransform().SetLocalScale(holder->Marble->GetTransform().LocalScale() * 2.0f);
    MarbleComponent& other = marble({45.0f, 0.0f, 0.0f});
    if (otherCollider) other.GetGameObject().AddComponent<BoxCollider>().SetSize(Vec3(0.2f));
    MessageBusStatic::Bus().Send(GameEvents::Start{0});
    Frames(1);
    EXPECT_LT(touching.RB()->Velocity().x, 0.0f) << "its sphere reaches into the magnet's";
    ExpectVecNear(apart.RB()->Velocity(), Vec3(0.0f), 1e-5f);
    EXPECT_GT(big.RB()->Velocity().y, 0.0f) << "a bigger marble reaches farther";
    EXPECT_GT(other.RB()->Velocity().x, 0.0f);
  }
}

TEST_F(MarbleTest, TheMagnetsDamperStopsAMarbleSwingingThroughIt) {
  struct Case {
    float Damping;
    float MostOvershoot, LeastOvershoot;  // how far past the magnet the marble may swing
    float SettledWithin;                  // distance from the magnet after three seconds
  };
  // Without damping the marble, let go 4 units away, should reach 3 to 4.5 units on the far side.
  // With damping it may pass the magnet by 0.3 at most, and a least overshoot of -1 means it may
  // also stop up to one unit short.
  for (const Case& c : {Case{0.0f, 4.5f, 3.0f, 5.0f}, Case{1.0f, 0.3f, -1.0f, 0.5f}}) {
    SCOPED_TRACE(c.Damping);
    Build({.Floor = false});
    GameObject& m = world->CreateObject("Magnet");
    m.GetTransform().SetPosition({50.0f, 0.0f, 0.0f});
    MagnetComponent& own = m.AddComponent<MagnetComponent>();
    own.MagnetLayer = LayerMask::Of(MarbleLayer);
    own.MagnetForce = 600.0f;
    own.MagnetDamping = c.Damping;
    magnet->MagnetForce = 0.0f;  // the player's own stays out of it
    MarbleComponent& marble = Collected(Vec3(54.0f, 0.0f, 0.0f));
    marble.RB()->SetIsKinematic(false);
    marble.RB()->SetUseGravity(false);
    MessageBusStatic::Bus().Send(GameEvents::Start{0});
    // Starts below the first reading, which is about 50 - 54 = -4, so that the running maximum
    // comes from the marble and not from this value.
    float overshoot = -10.0f;
    for (int i = 0; i < 180; ++i) {
      Frames(1);
      overshoot = std::max(overshoot, 50.0f - marble.GetTransform().Position().x);
    }
    EXPECT_LE(overshoot, c.MostOvershoot);
    EXPECT_GE(overshoot, c.LeastOvershoot);
    EXPECT_LT(glm::distance(marble.GetTransform().Position(), Vec3(50.0f, 0.0f, 0.0f)), c.SettledWithin);
  }
}

// --- Marble gates ------------------------------------------------------------------------------

struct GatePiece {
  // The parent object, which is what a copied marble records as the gate it came from.
  GameObject* Piece = nullptr;
  GateComponent* Gate = nullptr;
};

// Hangs the gate under a piece of its own, since the copies tell gates apart by their pieces. A
// positive addition makes it copy marbles, a negative one destroy them. The world owns both
// objects; the pointers only borrow them.
GatePiece MakeGate(World& world, int addition) {
  GatePiece g;
  g.Piece = &world.CreateObject("GatePiece");
  GameObject& o = world.CreateObject("Gate", &g.Piece->GetTransform());
  o.SetTag(R::Tag::Gate);
  o.AddComponent<BoxCollider>().SetIsTrigger(true);
  g.Gate = &o.AddComponent<GateComponent>();
  g.Gate->MarbleGate = true;
  g.Gate->Addition = addition;
  return g;
}

TEST_F(MarbleTest, APlusGateCopiesEachMarbleOnceAndASecondGateCopiesItAgain) {
  Build();
  // The addition does not set the number of copies: a 3 here still yields one.
  GatePiece first = MakeGate(*world, 3), second = MakeGate(*world, 1);
  MarbleComponent& m = Collected(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ - 8.0f), 1);
  Collider& shape = *m.GetGameObject().GetComponent<Collider>();
  first.Gate->OnTriggerEnter(shape);
  first.Gate->OnTriggerEnter(shape);  // back through the same gate
  Frames(2);
  std::vector<MarbleComponent*> all = Marbles();
  ASSERT_EQ(all.size(), 2u);
  MarbleComponent* copy = all[0] == &m ? all[1] : all[0];
  EXPECT_EQ(copy->MergeIndex(), 1);
  EXPECT_EQ(copy->Duplicated().Get(), first.Piece);
  first.Gate->OnTriggerEnter(*copy->GetGameObject().GetComponent<Collider>());
  Frames(2);
  EXPECT_EQ(Marbles().size(), 2u) << "a copy was copied by the gate that made it";

  // The bar is tied to one gate: the original, refused a second copy by the first gate, gets
  // another from this one.
  second.Gate->OnTriggerEnter(shape);
  Frames(2);
  EXPECT_EQ(Marbles().size(), 3u);
}

TEST_F(MarbleTest, AMarbleGoneBeforeTheCopyIsMadeIsNotCopied) {
  Build();
  GatePiece gate = MakeGate(*world, 2);
  MarbleComponent& m = Collected(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ - 8.0f));
  gate.Gate->OnTriggerEnter(*m.GetGameObject().GetComponent<Collider>());
  // Destroyed between the trigger and the delayed copy, so the gate's pending work must cope with
  // a marble that no longer exists.
  world->Destroy(m.GetGameObject());
  Frames(3);
  EXPECT_TRUE(Marbles().empty());
}

TEST_F(MarbleTest, AMinusGateDestroysMarblesButThePlayersOwnAfterATenthOfASecond) {
  Build();
  GatePiece gate = MakeGate(*world, -5);
  MarbleComponent& m = Collected(Vec3(0.0f, kFloorY + 0.5f, kPlayerZ - 8.0f));
  Collider& ownShape = ball->GetGameObject().AddComponent<SphereCollider>();
  const Vec3 at = m.GetTransform().Position();
  gate.Gate->OnTriggerEnter(*m.GetGameObject().GetComponent<Collider>());
  gate.Gate->OnTriggerEnter(ownShape);
  m.RB()->SetIsKinematic(true);  // held still, so the puff's place can be checked
  // Four frames are less than the tenth of a second and six are enough, which pins the delay from
  // both sides.
  Frames(4);
  EXPECT_EQ(Marbles().size(), 1u) << "destroyed before its tenth of a second";
  Frames(2);
  EXPECT_TRUE(Marbles().empty());
  EXPECT_TRUE(static_cast<bool>(Handle<MarbleComponent>(ownMarble))) << "the player's own marble was destroyed";
  GameObject* puff = world->Find("Pop(Clone)");
  ASSERT_NE(puff, nullptr);
  ExpectVecNear(puff->GetTransform().Position(), at + Vec3(0.0f, 0.2f, 0.0f), 1e-3f);
}

}  // namespace
}  // namespace tb::test
