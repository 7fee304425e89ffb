// What the physics layer costs over plain Bullet, for the scenes the game makes: a voxel
// creature of N boxes standing still (kinematic), the same boxes flying after an explosion,
// and queries against 8,000 boxes.
//
//   RawBulletStep/N/dynamic   the scene built by hand in Bullet, stepped by Bullet
//   EngineStep/N/dynamic      the same scene from our components, stepped by the physics world
//                             (the step the frame loop runs: sync, Bullet's step, write-back,
//                             events)
//   EngineFrame/N/dynamic     one whole frame of the World (every component's callbacks too)
//   RawBulletStepAllAabbs/N/0 plain Bullet renewing every still body's bounds each step
//   RawBulletRaycastOnEngineWorld  Bullet's own ray query on the engine's Bullet world
//
// Every iteration times kSteps steps; the counter seconds_per_step gives one step. A flying
// scene is rebuilt, exploded and left to burst apart afresh (untimed) for every iteration,
// so that each iteration times the same part of the same flight.

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/internal/PhysicsScene.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tb;

constexpr int kSteps = 20;
constexpr float kStep = 0.02f;
constexpr float kVoxel = 0.3f;
constexpr float kVoxelMass = 0.1f;
// Bullet multiplies the two frictions; this gives the 0.6 of our default material.
const float kFriction = std::sqrt(0.6f);
// Long enough for every still body to fall asleep, as a creature does before the impact.
constexpr int kSettleSteps = 150;
// Steps after the explosion before the clock runs: the block has burst and the boxes fly.
constexpr int kBurstSteps = 15;

// The voxels of a creature: a block of touching boxes, filled row by row.
std::vector<Vec3> VoxelPositions(int count) {
  const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count))));
  std::vector<Vec3> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int x = i % side, z = (i / side) % side, y = i / (side * side);
    out.emplace_back(static_cast<float>(x) * kVoxel, 1.0f + static_cast<float>(y) * kVoxel, static_cast<float>(z) * kVoxel);
  }
  return out;
}

Vec3 BlockCentre(int count) {
  const float side = std::ceil(std::cbrt(static_cast<float>(count)));
  return Vec3(0.5f * side * kVoxel, 1.0f, 0.5f * side * kVoxel);
}

// The explosion both scenes get: strength varied per body by a fixed sequence.
struct Explosion {
  Vec3 Centre;
  float Radius;
  // Impulses for a 0.1 kg voxel: 5 to 10 units per second at the centre.
  float Strength(int i) const { return 0.5f + 0.5f * static_cast<float>((i * 7919) % 10) / 10.0f; }
  Vec3 Impulse(Vec3 body, int i) const {
    const float d = glm::length(body - Centre);
    if (d > Radius) return Vec3(0.0f);
    const Vec3 dir = SafeNormalize(body - (Centre - Vec3(0.0f, 1.0f, 0.0f)));
    return dir * Strength(i) * (1.0f - d / Radius);
  }
};

Explosion ExplosionFor(int count) { return {BlockCentre(count), 4.0f * std::cbrt(static_cast<float>(count)) * kVoxel}; }

void CountSteps(benchmark::State& state) {
  state.counters["seconds_per_step"] =
      benchmark::Counter(kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ============================================================================================
// Plain Bullet
// ============================================================================================

// The scene as one would build it by hand in Bullet, with the settings our layer gives the
// same bodies (sleep thresholds, swept small bodies), so that both do the same physics.
struct RawScene {
  explicit RawScene(int count, bool dynamic, bool updateAllAabbs)
      : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), box(btVector3(kVoxel, kVoxel, kVoxel) * 0.5f),
        groundShape(btVector3(50.0f, 0.5f, 50.0f)) {
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    world.setForceUpdateAllAabbs(updateAllAabbs);
    box.setMargin(std::min(0.04f, 0.2f * kVoxel * 0.5f));
    ground = std::make_unique<btCollisionObject>();
    ground->setCollisionShape(&groundShape);
    ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
    ground->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    ground->setFriction(kFriction);
    // As addRigidBody files static bodies: static things do not meet each other.
    world.addCollisionObject(ground.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    const std::vector<Vec3> at = VoxelPositions(count);
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (dynamic) box.calculateLocalInertia(kVoxelMass, inertia);
    for (const Vec3& p : at) {
      btRigidBody::btRigidBodyConstructionInfo info(dynamic ? kVoxelMass : 0.0f, nullptr, &box, inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      auto body = std::make_unique<btRigidBody>(info);
      body->setFriction(kFriction);
      if (dynamic) {
        body->setSleepingThresholds(0.1f, 0.1f);
        body->setCcdMotionThreshold(0.5f * kVoxel);
        body->setCcdSweptSphereRadius(0.4f * kVoxel);
      } else {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      }
      world.addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
    if (dynamic) {
      const Explosion e = ExplosionFor(count);
      for (size_t i = 0; i < bodies.size(); ++i) {
        const Vec3 j = e.Impulse(at[i], static_cast<int>(i));
        bodies[i]->applyCentralImpulse(btVector3(j.x, j.y, j.z));
      }
      for (int i = 0; i < kBurstSteps; ++i) world.stepSimulation(kStep, 0);
    } else {
      for (int i = 0; i < kSettleSteps; ++i) world.stepSimulation(kStep, 0);
    }
  }
  ~RawScene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(ground.get());
  }
  void Step() { world.stepSimulation(kStep, 0); }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btBoxShape box;
  btBoxShape groundShape;
  std::unique_ptr<btCollisionObject> ground;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
};

void RunRaw(benchmark::State& state, bool updateAllAabbs) {
  const int count = static_cast<int>(state.range(0));
  const bool dynamic = state.range(1) != 0;
  std::unique_ptr<RawScene> scene = std::make_unique<RawScene>(count, dynamic, updateAllAabbs);
  for (auto _ : state) {
    if (dynamic) {
      state.PauseTiming();
      scene.reset();
      scene = std::make_unique<RawScene>(count, true, updateAllAabbs);
      state.ResumeTiming();
    }
    for (int i = 0; i < kSteps; ++i) scene->Step();
  }
  CountSteps(state);
  // What the last step had to handle, to compare the work with the engine's.
  state.counters["manifolds"] = scene->world.getDispatcher()->getNumManifolds();
  state.counters["awake"] = static_cast<double>(std::count_if(scene->bodies.begin(), scene->bodies.end(),
                                                              [](const auto& b) { return b->isActive(); }));
}

void RawBulletStep(benchmark::State& state) { RunRaw(state, false); }
void RawBulletStepAllAabbs(benchmark::State& state) { RunRaw(state, true); }

// ============================================================================================
// Our components
// ============================================================================================

struct EngineScene {
  EngineScene(int count, bool dynamic) {
    world = std::make_unique<World>();
    GameObject& ground = world->CreateObject("Ground");
    ground.GetTransform().SetPosition(Vec3(0.0f, -0.5f, 0.0f));
    ground.AddComponent<BoxCollider>().SetSize(Vec3(100.0f, 1.0f, 100.0f));
    const std::vector<Vec3> at = VoxelPositions(count);
    for (const Vec3& p : at) {
      GameObject& voxel = world->CreateObject("Voxel");
      voxel.GetTransform().SetPosition(p);
      voxel.AddComponent<BoxCollider>().SetSize(Vec3(kVoxel));
      Rigidbody& rb = voxel.AddComponent<Rigidbody>();
      rb.SetMass(kVoxelMass);
      rb.SetAngularDrag(0.0f);
      rb.SetIsKinematic(!dynamic);
      bodies.push_back(&rb);
    }
    physics = &world->Service<PhysicsWorld>();
    physics->SyncTransforms();  // build everything before the clock runs
    if (dynamic) {
      const Explosion e = ExplosionFor(count);
      for (size_t i = 0; i < bodies.size(); ++i) {
        bodies[i]->AddForce(e.Impulse(at[i], static_cast<int>(i)), ForceMode::Impulse);
      }
      for (int i = 0; i < kBurstSteps; ++i) physics->OnFixedStep(kStep);
    } else {
      for (int i = 0; i < kSettleSteps; ++i) physics->OnFixedStep(kStep);
    }
  }
  std::unique_ptr<World> world;
  PhysicsWorld* physics = nullptr;
  std::vector<Rigidbody*> bodies;
};

template <typename StepFn>
void RunEngine(benchmark::State& state, StepFn step) {
  const int count = static_cast<int>(state.range(0));
  const bool dynamic = state.range(1) != 0;
  std::unique_ptr<EngineScene> scene = std::make_unique<EngineScene>(count, dynamic);
  for (auto _ : state) {
    if (dynamic) {
      state.PauseTiming();
      scene.reset();
      scene = std::make_unique<EngineScene>(count, true);
      state.ResumeTiming();
    }
    for (int i = 0; i < kSteps; ++i) step(*scene);
  }
  CountSteps(state);
  state.counters["manifolds"] = scene->physics->GetStats().Manifolds;
  state.counters["awake"] = scene->physics->GetStats().AwakeBodies;
}

void EngineStep(benchmark::State& state) {
  RunEngine(state, [](EngineScene& s) { s.physics->OnFixedStep(kStep); });
}

void EngineFrame(benchmark::State& state) {
  RunEngine(state, [](EngineScene& s) { s.world->Frame(kStep); });
}

void StepArgs(benchmark::internal::Benchmark* b) {
  for (int n : {500, 2000, 8000}) {
    for (int d : {0, 1}) b->Args({n, d});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(RawBulletStep)->Apply(StepArgs);
BENCHMARK(EngineStep)->Apply(StepArgs);
BENCHMARK(EngineFrame)->Apply(StepArgs);
BENCHMARK(RawBulletStepAllAabbs)->Args({8000, 0})->Unit(benchmark::kMillisecond);

// ============================================================================================
// Queries against 8,000 still boxes
// ============================================================================================

constexpr int kQueryBoxes = 8000;

// Across the block at a slant: the ray and the sweep pass through many boxes' bounds.
const Vec3 kFrom(-5.0f, 2.0f, -4.0f);
const Vec3 kTo(10.0f, 3.0f, 11.0f);

struct RawClosestSphere final : btCollisionWorld::ClosestConvexResultCallback {
  using ClosestConvexResultCallback::ClosestConvexResultCallback;
};

struct RawOverlap final : btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() <= 0.0f) found.push_back(w1->getCollisionObject());
    return 0.0f;
  }
  std::vector<const btCollisionObject*> found;
};

void RawBulletRaycast(benchmark::State& state) {
  RawScene scene(kQueryBoxes, false, false);
  const btVector3 from(kFrom.x, kFrom.y, kFrom.z), to(kTo.x, kTo.y, kTo.z);
  for (auto _ : state) {
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    scene.world.rayTest(from, to, ray);
    benchmark::DoNotOptimize(ray.m_collisionObject);
  }
}

void EngineRaycast(benchmark::State& state) {
  EngineScene scene(kQueryBoxes, false);
  for (auto _ : state) {
    auto hit = scene.physics->Raycast(kFrom, kTo - kFrom, glm::length(kTo - kFrom));
    benchmark::DoNotOptimize(hit);
  }
}

void RawBulletSphereCast(benchmark::State& state) {
  RawScene scene(kQueryBoxes, false, false);
  const btVector3 from(kFrom.x, kFrom.y, kFrom.z), to(kTo.x, kTo.y, kTo.z);
  btSphereShape sphere(0.5f);
  for (auto _ : state) {
    RawClosestSphere sweep(from, to);
    scene.world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), sweep, 0.0f);
    benchmark::DoNotOptimize(sweep.m_hitCollisionObject);
  }
}

void EngineSphereCast(benchmark::State& state) {
  EngineScene scene(kQueryBoxes, false);
  for (auto _ : state) {
    auto hit = scene.physics->SphereCast(kFrom, 0.5f, kTo - kFrom, glm::length(kTo - kFrom));
    benchmark::DoNotOptimize(hit);
  }
}

void RawBulletOverlapSphere(benchmark::State& state) {
  RawScene scene(kQueryBoxes, false, false);
  const Vec3 c = BlockCentre(kQueryBoxes) + Vec3(0.0f, 1.0f, 0.0f);
  btSphereShape sphere(1.0f);
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  query.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
  size_t found = 0;
  for (auto _ : state) {
    RawOverlap overlap;
    scene.world.contactTest(&query, overlap);
    found = overlap.found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

void EngineOverlapSphere(benchmark::State& state) {
  EngineScene scene(kQueryBoxes, false);
  const Vec3 c = BlockCentre(kQueryBoxes) + Vec3(0.0f, 1.0f, 0.0f);
  size_t found = 0;
  for (auto _ : state) {
    auto colliders = scene.physics->OverlapSphere(c, 1.0f);
    found = colliders.size();
    benchmark::DoNotOptimize(colliders);
  }
  state.counters["found"] = static_cast<double>(found);
}

// Bullet's own closest-ray query run on the engine's Bullet world: what the engine's ray
// costs without its filter and hit reading (the two worlds' trees are built in another order).
void RawBulletRaycastOnEngineWorld(benchmark::State& state) {
  EngineScene scene(kQueryBoxes, false);
  const btVector3 from(kFrom.x, kFrom.y, kFrom.z), to(kTo.x, kTo.y, kTo.z);
  for (auto _ : state) {
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    scene.physics->Scene().Dynamics().rayTest(from, to, ray);
    benchmark::DoNotOptimize(ray.m_collisionObject);
  }
}

BENCHMARK(RawBulletRaycast)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawBulletRaycastOnEngineWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineRaycast)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawBulletSphereCast)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineSphereCast)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawBulletOverlapSphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineOverlapSphere)->Unit(benchmark::kMicrosecond);

}  // namespace
