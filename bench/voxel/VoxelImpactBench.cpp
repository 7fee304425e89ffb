// What one impact costs the frames after it: a creature of 8,000 voxels standing on the
// ground is hit, 500 voxels are set loose (20 a frame) and fly, and the rest stands.
//
//   ImpactFrames       every frame of the 3 s after the impact, the impact's own work counted
//                      in the first (the manual time is their mean); counters:
//                      worst_frame_ms, mean_frame_ms, impact_ms (the contact handler that
//                      finds and removes the 500 voxels), before_ms (a frame
//                      just before the impact), after_5s_ms (a frame 5 s after it), their
//                      ratio after_vs_before, awake_after_5s (bodies still awake then:
//                      settled loose voxels must sleep), flying_after_5s (loose voxels
//                      still moving faster than 1 unit/s) and moving_after_5s (loose voxels
//                      above the sleep thresholds of 0.1, which cannot sleep yet) and
//                      loose_after_5s (knocked-off voxels the creature still watches: not yet
//                      pinned where they came to rest), bullet_frame_ms (the mean frame's
//                      time inside Bullet's own step: the rest of mean_frame_ms is ours)
// (An empty frame, for scale, is EmptyFrame in the same program.)
//
// The voxels are on the voxel layer, as the shipped creatures' are.
//
// Every repetition builds the scene afresh (untimed) and lets it settle before the impact.
//
//   build/release/bench/voxel --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/Tags.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/VoxelAssets.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/BoxCollider.h"
#include "physics/Collision.h"
#include "physics/MeshCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "render/MeshBuilder.h"
#include "render/MeshRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tb;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 20;  // 20 × 20 × 20 = 8,000 voxels
constexpr int kFreed = 500;
constexpr float kVoxel = 0.3f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSettleFrames = 60;
constexpr int kSampleFrames = 30;  // frames averaged for "before" and "5 s after"
constexpr double kFrameBudgetMs = 3.0;  // what a frame of the 3 s after the impact may cost

// The game's tags (voxels are recognised by theirs), a store that writes nothing, a quiet log.
void SetUpOnce() {
  static const bool done = [] {
    Log::SetEchoToConsole(false);
    TagList::Add(R::Tag::GameTags());
    Prefs::Use(PrefsStore::InMemory());
    return true;
  }();
  (void)done;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double TimeFrames(World& world, int count, double* worst = nullptr, int* over = nullptr) {
  double total = 0.0;
  for (int i = 0; i < count; ++i) {
    const auto t0 = Clock::now();
    world.Frame(kFrame);
    const double ms = Ms(Clock::now() - t0);
    total += ms;
    if (worst) *worst = std::max(*worst, ms);
    if (over && ms > kFrameBudgetMs) ++*over;
  }
  return total / count;
}

struct ImpactScene {
  std::shared_ptr<MeshData> cube = MeshBuilder::Cube("VoxelCube", 1.0f);
  std::shared_ptr<Material> skin = std::make_shared<Material>("VoxelSkin");
  std::unique_ptr<World> world = std::make_unique<World>();
  VoxelObjectComponent* creature = nullptr;
  CannonProjectileComponent* ball = nullptr;
  GameObject* hitVoxel = nullptr;
  Vec3 impact{0.0f};

  ImpactScene() {
    World& w = *world;
    GameObject& ground = w.CreateObject("Ground");
    ground.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
    ground.AddComponent<BoxCollider>().SetSize({100.0f, 1.0f, 100.0f});

    GameObject& tmpl = w.CreateTemplateObject("Creature");
    GameObject& body = w.CreateTemplateObject("Body", &tmpl.GetTransform());
    for (int x = 0; x < kSide; ++x) {
      for (int y = 0; y < kSide; ++y) {
        for (int z = 0; z < kSide; ++z) {
          GameObject& v = w.CreateTemplateObject("Voxel", &body.GetTransform());
          v.SetTag("Voxel");
          v.SetLayer(VoxelAssets::VoxelLayer);
          v.GetTransform().SetLocalPosition(Vec3(x, y, z) * kVoxel + Vec3(0.0f, 0.5f * kVoxel, 0.0f));
          v.GetTransform().SetLocalScale(Vec3(kVoxel));
          v.AddComponent<VoxelMarker>();
          v.AddComponent<MeshCollider>().SetMesh(cube.get());
          v.AddComponent<MeshRenderer>().SetSharedMaterial(skin.get());
          v.AddComponent<Rigidbody>().SetIsKinematic(true);
        }
      }
    }
    tmpl.AddComponent<VoxelObjectComponent>();
    creature = w.Instantiate(tmpl, Vec3(0.0f), IdentityQuat()).GetComponent<VoxelObjectComponent>();

    // The impact: the middle of the creature's front face; its radius takes in 500 voxels.
    // (A little off the grid, so that no two voxels tie at the edge of the radius.)
    impact = Vec3(0.5f * kSide * kVoxel + 0.0137f, 0.5f * kSide * kVoxel + 0.0071f, -0.0113f);
    std::vector<float> distances;
    float nearest = 1e9f;
    for (const auto& [id, voxel] : creature->GetVoxels()) {
      const float d = glm::distance(voxel->GetTransform().Position(), impact);
      distances.push_back(d);
      if (d < nearest) {
        nearest = d;
        hitVoxel = voxel.Get();
      }
    }
    std::nth_element(distances.begin(), distances.begin() + kFreed, distances.end());
    const float radius = 0.5f * (distances[kFreed - 1] + distances[kFreed]);

    GameObject& ballObject = w.CreateObject("Ball");
    ballObject.GetTransform().SetPosition(impact);
    ball = &ballObject.AddComponent<CannonProjectileComponent>();
    ball->DestroyRadius = radius;
    ball->InstantDestroyRadiusPercent = 0.0f;  // every voxel in reach flies
  }

  void Hit() {
    Collision c;
    c.OtherObject = hitVoxel;
    c.OtherCollider = hitVoxel->GetComponent<MeshCollider>();
    c.OtherRigidbody = hitVoxel->GetComponent<Rigidbody>();
    ContactPoint p;
    p.Point = impact;
    p.Normal = Vec3(0.0f, 0.0f, -1.0f);
    c.Contacts.push_back(p);
    ball->OnContactEnter(c);
  }
};

void ImpactFrames(benchmark::State& state) {
  SetUpOnce();
  double worst = 0.0, mean = 0.0, before = 0.0, after = 0.0, awake = 0.0, flying = 0.0, moving = 0.0, loose = 0.0, impactMs = 0.0,
         stillLoose = 0.0, overBudget = 0.0, bulletMs = 0.0;
  for (auto _ : state) {
    ImpactScene scene;
    World& w = *scene.world;
    for (int i = 0; i < kSettleFrames; ++i) w.Frame(kFrame);
    before = TimeFrames(w, kSampleFrames);
    const int healthBefore = scene.creature->GetHealth();
    // The impact itself runs inside a frame's contact events: it counts to the first frame.
    const auto t0 = Clock::now();
    scene.Hit();
    impactMs = Ms(Clock::now() - t0);
    worst = 0.0;
    int over = 0;
    const double bulletBefore = w.Service<PhysicsWorld>().GetStats().BulletStepSeconds;
    const double first = impactMs + TimeFrames(w, 1);
    mean = (first + 179.0 * TimeFrames(w, 179, &worst, &over)) / 180.0;  // the 3 s after the impact
    worst = std::max(worst, first);
    bulletMs = (w.Service<PhysicsWorld>().GetStats().BulletStepSeconds - bulletBefore) * 1000.0 / 180.0;
    overBudget = over + (first > kFrameBudgetMs ? 1 : 0);
    for (int i = 0; i < 120 - kSampleFrames / 2; ++i) w.Frame(kFrame);
    after = TimeFrames(w, kSampleFrames);  // centred on 5 s after the impact
    awake = w.Service<PhysicsWorld>().GetStats().AwakeBodies;
    flying = moving = 0.0;
    for (const Rigidbody* b : w.FindObjectsOfType<Rigidbody>()) {
      if (b->IsKinematic()) continue;
      const float speed = glm::length(b->Velocity()), spin = glm::length(b->AngularVelocity());
      flying += speed > 1.0f;
      moving += speed > 0.1f || spin > 0.1f;  // above the sleep thresholds
    }
    loose = healthBefore - scene.creature->GetHealth();
    stillLoose = static_cast<double>(scene.creature->LooseCount());
    state.SetIterationTime(mean / 1000.0);
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["mean_frame_ms"] = mean;
  state.counters["bullet_frame_ms"] = bulletMs;
  state.counters["impact_ms"] = impactMs;
  state.counters["before_ms"] = before;
  state.counters["after_5s_ms"] = after;
  state.counters["after_vs_before"] = after / before;
  state.counters["awake_after_5s"] = awake;
  state.counters["flying_after_5s"] = flying;
  state.counters["moving_after_5s"] = moving;
  state.counters["voxels_freed"] = loose;
  state.counters["loose_after_5s"] = stillLoose;
  state.counters["frames_over_3ms"] = overBudget;
}
BENCHMARK(ImpactFrames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);


}  // namespace
