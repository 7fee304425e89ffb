// Ray casts, sphere casts and sphere overlaps: layer masks, triggers, the first hit along a
// sphere's path, a stable overlap order, and the collider's bounds.

#include "PhysicsTestKit.h"

#include <algorithm>

namespace tb::test {
namespace {

// Checks what the physics queries report against scenes small enough to work out by hand. One
// fixture puts a trigger and two boxes on separate layers along z and runs a table of masks and
// trigger choices through each kind of query. The other tests build their own objects and look at
// hit details, result order, compound bodies, changes made between steps, and collider bounds.
// Most of them query straight after building, without a step.
constexpr int kNear = 3, kFar = 4, kTrigger = 5;

// Along +z from the origin: a trigger on layer 5 at z = 2, a box on layer 3 at z = 5, a box on
// layer 4 at z = 10.
class LayeredScene : public PhysicsTest {
 protected:
  // Made from nearest to farthest, so that the order along the ray and the order of making agree
  // and one expected list serves both RayAll and Overlap.
  LayeredScene() {
    Place("Trigger", 2.0f, kTrigger, true);
    Place("Near", 5.0f, kNear, false);
    Place("Far", 10.0f, kFar, false);
  }
  void Place(const std::string& name, float z, int layer, bool trigger) {
    GameObject& o = Object(name, Vec3(0.0f, 0.0f, z));
    o.SetLayer(layer);
    Box(o, Vec3(1.0f), Vec3(0.0f), trigger);
  }

  enum class Query { Ray, RayAll, Sphere, Overlap };
  /// Names of the objects the query finds, nearest (or first made) first.
  std::vector<std::string> Run(Query q, LayerMask mask, QueryTriggerInteraction triggers) {
    std::vector<std::string> names;
    // The start lies well before the trigger's near face at z 1.5, so no cast begins inside a
    // collider.
    const Vec3 origin(0.0f, 0.0f, -2.0f), forward(0.0f, 0.0f, 1.0f);
    switch (q) {
      case Query::Ray:
        if (auto hit = Physics().Raycast(origin, forward, 100.0f, mask, triggers)) names.push_back(hit->Object->Name());
        break;
      case Query::RayAll:
        for (const RaycastHit& hit : Physics().RaycastAll(origin, forward, 100.0f, mask, triggers)) {
          names.push_back(hit.Object->Name());
        }
        break;
      case Query::Sphere:
        if (auto hit = Physics().SphereCast(origin, 0.3f, forward, 100.0f, mask, triggers)) names.push_back(hit->Object->Name());
        break;
      case Query::Overlap:
        // This sphere covers z 1 to 11 on the axis, which reaches all three boxes, so only the
        // mask and the trigger choice can leave one out.
        for (Collider* c : Physics().OverlapSphere(Vec3(0.0f, 0.0f, 6.0f), 5.0f, mask, triggers)) {
          names.push_back(c->GetGameObject().Name());
        }
        break;
    }
    return names;
  }
};

TEST_F(LayeredScene, LayerMasksAndTriggerChoiceFilterEveryQuery) {
  using Q = QueryTriggerInteraction;
  using V = std::vector<std::string>;
  struct Case {
    Query Kind;
    LayerMask Mask;
    Q Triggers;
    V Expected;
  };
  // A default mask holds no layer, so each query run with it must come back empty.
  const LayerMask all = LayerMask::All(), far = LayerMask::Of(kFar), none{};
  // One bit for each layer: bits 3 and 4 together give 24, which leaves out the trigger's bit 5.
  const LayerMask nearAndFar((1u << kNear) | (1u << kFar));
  const std::vector<Case> cases{
      {Query::Ray, all, Q::Collide, {"Trigger"}},
      {Query::Ray, all, Q::Ignore, {"Near"}},
      {Query::Ray, far, Q::Collide, {"Far"}},
      {Query::Ray, none, Q::Collide, {}},
      {Query::RayAll, all, Q::Collide, {"Trigger", "Near", "Far"}},
      {Query::RayAll, nearAndFar, Q::Collide, {"Near", "Far"}},
      {Query::RayAll, far, Q::Ignore, {"Far"}},
      {Query::Sphere, all, Q::Ignore, {"Near"}},
      {Query::Sphere, far, Q::Collide, {"Far"}},
      {Query::Sphere, none, Q::Collide, {}},
      {Query::Overlap, all, Q::Collide, {"Trigger", "Near", "Far"}},
      {Query::Overlap, all, Q::Ignore, {"Near", "Far"}},
      {Query::Overlap, far, Q::Collide, {"Far"}},
      {Query::Overlap, none, Q::Collide, {}},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the index in
  // the message tells which row it was.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Run(cases[i].Kind, cases[i].Mask, cases[i].Triggers), cases[i].Expected) << "case " << i;
  }
  // UseGlobal follows the world's setting.
  EXPECT_EQ(Run(Query::Ray, all, Q::UseGlobal), V{"Trigger"});
  // Changed only after the table has run, and then seen by the next query without a step. Ignoring
  // triggers now makes the near box the first hit.
  Physics().SetQueriesHitTriggers(false);
  EXPECT_EQ(Run(Query::Ray, all, Q::UseGlobal), V{"Near"});
}

TEST_F(PhysicsTest, SphereCastReportsTheFirstColliderAlongItsPath) {
  // Its near edge is 0.4 off the axis: a ray passes it, a sphere of radius 0.5 does not.
  GameObject& side = Object("Side", Vec3(0.9f, 0.0f, 5.0f));
  Box(side, Vec3(1.0f));
  GameObject& ahead = Object("Ahead", Vec3(0.0f, 0.0f, 10.0f));
  Box(ahead, Vec3(1.0f));

  const auto ray = Physics().Raycast(Vec3(0.0f), Vec3(0, 0, 1), 50.0f, LayerMask::All(), QueryTriggerInteraction::Collide);
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->Object, &ahead);
  // The ray runs along x 0, clear of the side box, and meets the front face of the box ahead at 10
  // - 0.5.
  EXPECT_NEAR(ray->Distance, 9.5f, 1e-3f);
  EXPECT_NEAR(ray->Normal.z, -1.0f, 1e-3f);

  const auto sphere = Physics().SphereCast(Vec3(0.0f), 0.5f, Vec3(0, 0, 1), 50.0f, LayerMask::All(), QueryTriggerInteraction::Collide);
  ASSERT_TRUE(sphere);
  EXPECT_EQ(sphere->Object, &side);
  // The sphere first touches the box's near edge (x 0.4, z 4.5) with its centre at z 4.2.
  EXPECT_NEAR(sphere->Point.z, 4.5f, 0.05f);
  EXPECT_NEAR(sphere->Point.x, 0.4f, 0.05f);
  // Distance is how far the centre travels, not how far away the touched point is. The edge is 0.4
  // to the side and the radius is 0.5, so the centre stops sqrt(0.25 - 0.16) = 0.3 short of z 4.5,
  // at 4.2.
  EXPECT_NEAR(sphere->Distance, 4.2f, 0.05f);

  // Farther than the reach: nothing.
  EXPECT_FALSE(Physics().SphereCast(Vec3(0.0f), 0.5f, Vec3(0, 0, 1), 3.0f, LayerMask::All(), QueryTriggerInteraction::Collide));
}

TEST_F(PhysicsTest, OverlapSphereListsCollidersOnceInTheOrderTheyWereMade) {
  // The distances from the centre are 2, 1, 0, 1.5 and 30, so sorting by distance would give
  // another order than the one expected. C0 has its centre right on the query's surface and counts
  // by overlap; C4 is far outside.
  const std::vector<Vec3> spots{{2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 1.5f, 0}, {30, 0, 0}};
  for (size_t i = 0; i < spots.size(); ++i) {
    GameObject& o = Object("C" + std::to_string(i), spots[i]);
    o.AddComponent<SphereCollider>().SetRadius(0.5f);
  }
  // A compound body: both children inside, listed as two colliders.
  GameObject& body = Object("Body", Vec3(0, -2, 0));
  // Kinematic, so that gravity does not carry the two boxes out of the query during the steps
  // below. The body has no collider of its own and so does not appear in the list.
  Body(body, true);
  Box(Object("B0", Vec3(0, -2, 0.5f), &body.GetTransform()), Vec3(0.5f));
  Box(Object("B1", Vec3(0, -2, -0.5f), &body.GetTransform()), Vec3(0.5f));

  std::vector<std::string> names;
  for (Collider* c : Physics().OverlapSphere(Vec3(0.0f), 2.0f)) names.push_back(c->GetGameObject().Name());
  EXPECT_EQ(names, (std::vector<std::string>{"C0", "C1", "C2", "C3", "B0", "B1"}));
  // Stepping must not reorder the results: the second list is compared element by element with the
  // first.
  Step(3);
  std::vector<std::string> again;
  for (Collider* c : Physics().OverlapSphere(Vec3(0.0f), 2.0f)) again.push_back(c->GetGameObject().Name());
  EXPECT_EQ(again, names);
}

TEST_F(PhysicsTest, RayHitOnACompoundChildNamesThatChildAndItsBody) {
  GameObject& body = Object("Body", Vec3(0, 0, 5));
  Rigidbody& rb = Body(body, true);
  // Positions are set in world space even under a parent, so A and B stand at z 5 beside the body,
  // not at z 10.
  GameObject& a = Object("A", Vec3(-1, 0, 5), &body.GetTransform());
  GameObject& b = Object("B", Vec3(1, 0, 5), &body.GetTransform());
  Box(a);
  BoxCollider& bCollider = Box(b);
  // At x 1 the ray crosses only B, which spans x 0.5 to 1.5, while A ends at -0.5. The hit must
  // name the child that was struck, yet give the rigidbody from the parent.
  const auto hit = Physics().Raycast(Vec3(1, 0, 0), Vec3(0, 0, 1), 20.0f, LayerMask::All(), QueryTriggerInteraction::Collide);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Collider, &bCollider);
  EXPECT_EQ(hit->Object, &b);
  EXPECT_EQ(hit->Rigidbody, &rb);
  EXPECT_NEAR(hit->Point.z, 4.5f, 1e-3f);
}

TEST_F(PhysicsTest, QueriesSkipCollidersDisabledOrDestroyedSinceTheLastStep) {
  GameObject& first = Object("First", Vec3(0, 0, 3));
  BoxCollider& firstCollider = Box(first);
  GameObject& second = Object("Second", Vec3(0, 0, 6));
  Box(second);
  Step(1);
  // Casts afresh on each call, so every check below sees the state at that moment.
  auto name = [&] {
    auto hit = Physics().Raycast(Vec3(0.0f), Vec3(0, 0, 1), 20.0f, LayerMask::All(), QueryTriggerInteraction::Collide);
    return hit ? hit->Object->Name() : std::string("none");
  };
  EXPECT_EQ(name(), "First");
  firstCollider.SetEnabled(false);
  // No step comes between disabling and asking: the query itself has to pass over the collider and
  // find the one behind it.
  EXPECT_EQ(name(), "Second");
  firstCollider.SetEnabled(true);
  // Coming back is checked only after a step, unlike the disabling above and the destroying below,
  // which must show at once.
  Step(1);
  EXPECT_EQ(name(), "First");
  W().Destroy(first);
  EXPECT_EQ(name(), "Second");
}

TEST_F(PhysicsTest, ColliderBoundsFollowTheObjectsScaleAndRotation) {
  // The collider is given a plain pointer, so this shared one keeps the mesh alive while the
  // bounds are read.
  auto mesh = CubeMesh();
  GameObject& o = Object("Voxel", Vec3(3, 2, 1));
  o.GetTransform().SetLocalScale(Vec3(2.0f));
  o.GetTransform().SetRotation(Euler(0, 45, 0));
  MeshCollider& m = o.AddComponent<MeshCollider>();
  m.SetMesh(mesh.get());
  const Bounds b = m.GetBounds();
  EXPECT_NEAR(glm::length(b.Center - Vec3(3, 2, 1)), 0.0f, 1e-4f);
  // Scale 2 makes the cube's half width 1. Turned 45 degrees about y, it reaches cos 45 + sin 45 =
  // 1.414 along x, while its half height stays 1.
  EXPECT_NEAR(b.Extents.x, std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(b.Extents.y, 1.0f, 1e-4f);

  GameObject& capsule = Object("Capsule", Vec3(0, 1, 0));
  auto& cc = capsule.AddComponent<CapsuleCollider>();
  cc.SetDirection(CapsuleCollider::Axis::Z);
  cc.SetHeight(4.0f);
  cc.SetRadius(0.5f);
  cc.SetCenter(Vec3(0, 0, 1));
  const Bounds cb = cc.GetBounds();
  EXPECT_NEAR(cb.Center.z, 1.0f, 1e-4f);
  // The height of 4 includes the round caps, so the half length along z is 2 and not 2.5; across
  // the axis only the radius counts. The centre's offset moves the bounds to z 1.
  EXPECT_NEAR(cb.Extents.z, 2.0f, 1e-4f);
  EXPECT_NEAR(cb.Extents.x, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace tb::test
