// What becomes of the voxels a blast knocks off: they fly through one another, land, and are
// pinned where they came to rest (never in mid-air), so that the rubble stops costing; what the
// creature counts and saves does not change.

#include "game/GameTestSupport.h"
#include "game/voxel/VoxelCreatureFixture.h"

#include "engine/Random.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/LooseVoxels.h"
#include "physics/Collision.h"
#include "physics/PhysicsWorld.h"

#include <algorithm>
#include <set>

namespace tb::test {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class LooseVoxelsTest : public GameTest {
 protected:
  LooseVoxelsTest() {
    Random::SetSeed(7);
    GameObject& ground = world.CreateObject("Ground");
    ground.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
    ground.AddComponent<BoxCollider>().SetSize({60.0f, 1.0f, 60.0f});
  }

  /// A block of 8 x 8 x 8 mesh voxels of 0.3 standing on the ground.
  VoxelCreature& Creature() {
    CreatureLayout layout;
    layout.Size = {8, 8, 8};
    layout.Cell = 0.3f;
    layout.Shape = VoxelShape::Mesh;
    layout.Position = Vec3(0.0f, 0.15f, 0.0f);
    creature = std::make_unique<VoxelCreature>(world, layout);
    return *creature;
  }

  /// A ball at the middle of the creature's front face that strikes it.
  void Strike(VoxelCreature& c, float radius) {
    const Vec3 at = c.Root->GetTransform().TransformPoint(Vec3(1.05f, 1.05f, -0.2f));
    GameObject& ball = world.CreateObject("Ball");
    ball.GetTransform().SetPosition(at);
    CannonProjectileComponent& impact = ball.AddComponent<CannonProjectileComponent>();
    impact.DestroyRadius = radius;
    impact.InstantDestroyRadiusPercent = 0.0f;
    GameObject& hit = *c.Voxel(3, 3, 0);
    Collision contact;
    contact.OtherObject = &hit;
    contact.OtherCollider = hit.GetComponent<Collider>();
    contact.OtherRigidbody = hit.GetComponent<Rigidbody>();
    ContactPoint p;
    p.Point = at;
    p.Normal = Vec3(0.0f, 0.0f, -1.0f);
    contact.Contacts.push_back(p);
    impact.OnContactEnter(contact);
  }

  void Run(float seconds) {
    for (float t = 0.0f; t < seconds; t += kFrame) world.Frame(kFrame);
  }

  World world;
  std::unique_ptr<VoxelCreature> creature;
};

TEST_F(LooseVoxelsTest, KnockedOffVoxelsComeToRestPinnedAndTheDamageStaysAsCounted) {
  VoxelCreature& c = Creature();
  Run(0.2f);
  Strike(c, 0.9f);
  const int health = c.Target->GetHealth();
  const std::vector<int> removed = c.Target->GetRemovedVoxels();
  ASSERT_GT(removed.size(), 20u);
  const std::set<int> lost(removed.begin(), removed.end());

  Run(0.5f);
  EXPECT_GT(c.Target->LooseCount(), 0u) << "the chips are still flying half a second after the blast";
  Run(4.5f);

  EXPECT_EQ(c.Target->LooseCount(), 0u);
  EXPECT_EQ(world.Service<PhysicsWorld>().GetStats().AwakeBodies, 0) << "the rubble still costs";
  int pinned = 0;
  for (const auto& [at, voxel] : c.At) {
    const int id = VoxelObjectComponent::GetId(voxel->GetTransform());
    const Rigidbody& body = *voxel->GetComponent<Rigidbody>();
    if (!lost.count(id)) {
      EXPECT_EQ(voxel->Layer(), kVoxelLayer) << "a standing voxel was moved off the creature's layer";
      continue;
    }
    // Each lost voxel is either pinned where it lies (shown, with its id and tag) or hidden
    // after falling out of the world.
    if (!voxel->ActiveSelf()) continue;
    ++pinned;
    EXPECT_TRUE(body.IsKinematic()) << voxel->Name();
    EXPECT_EQ(voxel->Layer(), LooseVoxels::ChipLayer) << voxel->Name();
    EXPECT_TRUE(voxel->CompareTag(R::Tag::Voxel));
    EXPECT_EQ(c.Target->GetVoxels().count(id), 0u) << voxel->Name() << " rejoined the creature";
  }
  EXPECT_EQ(pinned, static_cast<int>(removed.size())) << "nothing falls off the ground here";
  EXPECT_EQ(c.Target->GetHealth(), health);
  EXPECT_EQ(c.Target->GetRemovedVoxels(), removed);
}

TEST_F(LooseVoxelsTest, AVoxelThrownUpIsNotPinnedAtTheTopOfItsFlight) {
  VoxelCreature& c = Creature();
  Run(0.1f);
  // The top corner voxel broken off by hand and thrown straight up: for a moment at the top of
  // its flight it is nearly still, in mid-air.
  GameObject& voxel = *c.Voxel(7, 7, 7);
  c.Target->RemoveVoxel(voxel, false);
  Rigidbody& body = *voxel.GetComponent<Rigidbody>();
  body.SetIsKinematic(false);
  body.SetVelocity(Vec3(0.0f, 6.0f, 0.0f));
  c.Target->KeepLoose(voxel);
  const float start = voxel.GetTransform().Position().y;

  float highest = start;
  bool pinnedInAir = false;
  for (float t = 0.0f; t < 4.0f; t += kFrame) {
    world.Frame(kFrame);
    const float y = voxel.GetTransform().Position().y;
    highest = std::max(highest, y);
    if (body.IsKinematic() && y > start + 0.2f) pinnedInAir = true;
  }
  EXPECT_GT(highest, start + 1.0f) << "the throw did not fly";
  EXPECT_FALSE(pinnedInAir) << "pinned in mid-air";
  EXPECT_TRUE(body.IsKinematic()) << "pinned once it lay on the creature again";
  EXPECT_EQ(c.Target->LooseCount(), 0u);
}

TEST_F(LooseVoxelsTest, AVoxelWedgedInTheRimOfAHoleIsPinnedThere) {
  VoxelCreature& c = Creature();
  Run(0.1f);
  // A hole two voxels deep in the top; a voxel broken off elsewhere (a loose one collides a
  // little smaller than the hole) drops onto it off centre and comes to rest tilted in its
  // rim, with nothing under its centre.
  const Vec3 hole = c.Voxel(3, 7, 3)->GetTransform().Position();
  for (GameObject* gone : {c.Voxel(3, 7, 3), c.Voxel(3, 6, 3)}) {
    c.Target->RemoveVoxel(*gone, false);
    gone->SetActive(false);
  }
  GameObject& voxel = *c.Voxel(7, 7, 7);
  c.Target->RemoveVoxel(voxel, false);
  voxel.GetTransform().SetPosition(hole + Vec3(0.1f, 0.2f, 0.1f));
  Rigidbody& body = *voxel.GetComponent<Rigidbody>();
  body.SetIsKinematic(false);
  c.Target->KeepLoose(voxel);
  Run(2.0f);
  EXPECT_LT(voxel.GetTransform().Position().y, hole.y + 0.3f) << "it did not come down on the hole";
  EXPECT_GT(voxel.GetTransform().Position().y, hole.y) << "it fell into the hole";
  EXPECT_TRUE(body.IsKinematic()) << "left loose (and awake) in the rim";
  EXPECT_EQ(c.Target->LooseCount(), 0u);
}

}  // namespace
}  // namespace tb::test
