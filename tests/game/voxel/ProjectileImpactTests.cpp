// The impact of a launched body on the creature: which voxels vanish, which are knocked loose
// and when, what the launcher's tables change, the coloured cubes, and the cut-plane test.

#include "VoxelEndingScene.h"

#include "physics/Collision.h"

#include "VecExpect.h"

#include <cmath>

namespace tb::test {
namespace {

VoxelAssets& Assets() {
  static VoxelAssets assets;  // outlives every World of the tests
  return assets;
}

class ProjectileImpactTest : public SkateRiderTest {
 protected:
  /// A contact of `body` with `other` at `point`, the normal pointing from `other` to the body.
  static Collision ContactWith(GameObject& other, Vec3 point, Vec3 normal) {
    Collision c;
    c.OtherObject = &other;
    c.OtherCollider = other.GetComponent<Collider>();
    c.OtherRigidbody = other.GetComponent<Rigidbody>();
    ContactPoint p;
    p.Point = point;
    p.Normal = normal;
    c.Contacts.push_back(p);
    return c;
  }

  /// A launched body standing still at `at` (its own body kinematic, so the test places it).
  CannonProjectileComponent& Body(GameObject& bodyTemplate, Vec3 at) {
    GameObject& body = W().Instantiate(bodyTemplate, at, IdentityQuat());
    if (auto* rb = body.GetComponent<Rigidbody>()) rb->SetIsKinematic(true);
    return *body.GetComponent<CannonProjectileComponent>();
  }

  static GameObject& VoxelAt(const VoxelObjectComponent& creature, int index) {
    return *VoxelsOf(creature)[static_cast<size_t>(index)];
  }
  static bool Attached(const VoxelObjectComponent& creature, GameObject& voxel) {
    return creature.GetVoxels().count(VoxelObjectComponent::GetId(voxel.GetTransform())) > 0;
  }
  static bool Simulated(GameObject& voxel) {
    const Rigidbody* b = voxel.GetComponent<Rigidbody>();
    return b && !b->IsKinematic();
  }
};

TEST_F(ProjectileImpactTest, TheRidersNumberPicksTheRadiusEffectAndCubesOfTheFirstVoxelContact) {
  for (const bool painted : {true, false}) {
    SCOPED_TRACE(painted ? "painted voxels" : "voxels without a texture");
    Build({.Use2048 = true});
    for (int i = 0; i < 3; ++i) Player().Handle2048(1, false);
    ASSERT_EQ(Player().GetNumber(), 3);
    log.Clear();

    const Vec3 at(0.0f, 0.0f, 30.0f);
    CreatureOptions options;
    options.VoxelSize = 0.2f;
    options.Painted = painted;
    options.WithoutCollider = {3};
    // Bounds centres 0.4, 1.0 and 2.5 from the impact, and one voxel without a collider.
    const std::vector<Vec3> voxels{{0.4f, 0, 0}, {0, 1.0f, 0}, {0, 0, 2.5f}, {0.1f, 0.1f, 0}};
    LauncherParts p = BuildLauncher(W(), {0, 2, 0}, at, [&](LauncherParts& parts) {
      parts.Launcher->VoxelObjects.emplace_back(&CreatureTemplate(W(), Assets(), "Creature", voxels, options));
      parts.BodyTemplate->GetComponent<CannonProjectileComponent>()->CubeParticles = parts.CubesTemplate;
    });
    VoxelObjectComponent& creature = *p.Launcher->Creature();
    const int health = creature.GetHealth();
    CannonProjectileComponent& body = Body(*p.BodyTemplate, at);

    // Something that is not a voxel leaves the body ready for the creature.
    GameObject& rock = W().CreateObject("Rock");
    rock.AddComponent<BoxCollider>();
    body.OnContactEnter(ContactWith(rock, at, {0, 1, 0}));
    EXPECT_FALSE(body.HasCollided());
    EXPECT_EQ(W().Find("Explosion(Clone)"), nullptr);

    GameObject& near = VoxelAt(creature, 0);
    GameObject& loose = VoxelAt(creature, 1);
    GameObject& far = VoxelAt(creature, 2);
    body.OnContactEnter(ContactWith(near, at + Vec3(0.3f, 0, 0), {-1, 0, 0}));
    EXPECT_TRUE(body.HasCollided());
    EXPECT_FLOAT_EQ(body.DestroyRadius, 2.0f);

    GameObject* fx = W().Find("Explosion(Clone)");
    ASSERT_NE(fx, nullptr);
    ExpectVecNear(fx->GetTransform().Position(), at);
    ExpectVecNear(fx->GetTransform().LocalScale(), Vec3(5.0f));
    GameObject* cubes = W().Find("Cubes(Clone)");
    if (painted) {
      ASSERT_NE(cubes, nullptr);
      ExpectVecNear(cubes->GetTransform().Position(), at + Vec3(0.3f, 0, 0));
      const ParticleSystem& ps = *cubes->GetComponent<ParticleSystem>();
      EXPECT_NEAR(ps.StartColor.r, 0.2f, 0.01f);
      EXPECT_NEAR(ps.StartColor.g, 0.6f, 0.01f);
      EXPECT_NEAR(ps.StartColor.b, 0.4f, 0.01f);
      EXPECT_NEAR(ps.StartColor.a, 0.8f, 0.01f);
      ASSERT_FALSE(ps.Bursts.empty());
      EXPECT_EQ(ps.Bursts.front().Count, 30);
    } else {
      EXPECT_EQ(cubes, nullptr) << "nothing to colour the cubes from";
    }

    // Instant radius 0.5: the nearest vanishes; the one at 1.0 is knocked loose; 2.5 stays.
    EXPECT_FALSE(near.ActiveSelf());
    EXPECT_FALSE(Attached(creature, near));
    EXPECT_TRUE(loose.ActiveSelf());
    EXPECT_FALSE(Attached(creature, loose));
    EXPECT_TRUE(Simulated(loose)) << "the first loose voxel goes in the impact's own frame";
    EXPECT_TRUE(Attached(creature, far));
    EXPECT_FALSE(Simulated(far));
    EXPECT_EQ(creature.GetHealth(), health - 2);
    EXPECT_TRUE(log.Contains("No collider found", LogLevel::Error));

    // The body has done its damage: a second voxel changes nothing.
    body.OnContactEnter(ContactWith(far, at + Vec3(0, 0, 2.4f), {0, 0, -1}));
    EXPECT_TRUE(Attached(creature, far));
    EXPECT_EQ(creature.GetHealth(), health - 2);
  }
}

TEST_F(ProjectileImpactTest, VoxelsGoLooseTwentyAFrameAndThePlanesAreTestedAfterwards) {
  Build();
  const Vec3 at(0.0f, 0.0f, 30.0f);
  // 45 small voxels on a ring 1 unit around the impact, all inside its radius of 2, and 20
  // out of its reach, so that the creature survives.
  std::vector<Vec3> ring;
  for (int i = 0; i < 45; ++i) {
    const float a = 2.0f * Pi * static_cast<float>(i) / 45.0f;
    ring.emplace_back(std::cos(a), std::sin(a), 0.0f);
  }
  for (int i = 0; i < 20; ++i) ring.emplace_back(static_cast<float>(i) * 0.2f - 2.0f, 5.0f, 0.0f);  // out of reach
  CreatureOptions options;
  options.VoxelSize = 0.1f;
  options.EmptyPlane = true;
  GameObject& tmpl = CreatureTemplate(W(), Assets(), "Creature", ring, options);
  GameObject& bodyTemplate = W().CreateTemplateObject("Ball");
  bodyTemplate.AddComponent<CannonProjectileComponent>();
  VoxelObjectComponent& creature = *W().Instantiate(tmpl, at, IdentityQuat()).GetComponent<VoxelObjectComponent>();
  CannonProjectileComponent& body = *W().Instantiate(bodyTemplate, at, IdentityQuat()).GetComponent<CannonProjectileComponent>();

  const std::string planes = "VoxelObjectComponent: Creature(Clone) plane: Plane is empty, destroy voxels";
  const float frame = 1.0f / 64.0f;
  body.OnContactEnter(ContactWith(VoxelAt(creature, 0), at + Vec3(1.0f, 0, 0), {-1, 0, 0}));
  EXPECT_EQ(creature.GetHealth(), 20);
  std::vector<int> loose{LooseCount(creature)};
  for (int i = 0; i < 3; ++i) {
    W().Frame(frame);
    loose.push_back(LooseCount(creature));
  }
  EXPECT_EQ(loose, (std::vector<int>{1, 21, 41, 45}));
  // 0.15 s after the last batch: not after nine frames of 1/64 s, in the tenth.
  for (int i = 0; i < 9; ++i) W().Frame(frame);
  EXPECT_FALSE(log.Contains(planes));
  W().Frame(frame);
  EXPECT_TRUE(log.Contains(planes));
}

TEST_F(ProjectileImpactTest, WithoutALauncherTheBallKeepsItsRadiusAndSpawnsNoEffects) {
  Build();
  const Vec3 at(0.0f, 0.0f, 30.0f);
  CreatureOptions options;
  options.VoxelSize = 0.2f;
  GameObject& tmpl = CreatureTemplate(W(), Assets(), "Creature", {{1.0f, 0, 0}, {-1.5f, 0, 0}, {0, 0.2f, 0}}, options);
  GameObject& cubesTemplate = W().CreateTemplateObject("Cubes");
  cubesTemplate.AddComponent<ParticleSystem>().Bursts.emplace_back();
  GameObject& bodyTemplate = W().CreateTemplateObject("Ball");
  CannonProjectileComponent& settings = bodyTemplate.AddComponent<CannonProjectileComponent>();
  settings.DestroyRadius = 1.2f;
  settings.CubeParticles = &cubesTemplate;
  VoxelObjectComponent& creature = *W().Instantiate(tmpl, at, IdentityQuat()).GetComponent<VoxelObjectComponent>();
  CannonProjectileComponent& body = *W().Instantiate(bodyTemplate, at, IdentityQuat()).GetComponent<CannonProjectileComponent>();

  body.OnContactEnter(ContactWith(VoxelAt(creature, 0), at + Vec3(0.9f, 0, 0), {-1, 0, 0}));
  EXPECT_FLOAT_EQ(body.DestroyRadius, 1.2f);
  EXPECT_FALSE(Attached(creature, VoxelAt(creature, 0)));
  EXPECT_TRUE(VoxelAt(creature, 0).ActiveSelf());
  EXPECT_TRUE(Attached(creature, VoxelAt(creature, 1))) << "1.5 is beyond the ball's own radius";
  EXPECT_FALSE(VoxelAt(creature, 2).ActiveSelf()) << "0.2 is inside its instant radius of 0.3";
  EXPECT_EQ(W().Find("Cubes(Clone)"), nullptr);
  EXPECT_EQ(creature.GetHealth(), 1);
}

}  // namespace
}  // namespace tb::test
