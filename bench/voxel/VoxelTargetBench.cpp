// What a voxel creature costs while it stands still, and what the launcher's aim search costs.
//
//   StillCreatureFrame/8000/<collider>  one whole headless frame (every service: physics,
//                                       timers, tweens, routines, UI events, cameras, 2D
//                                       physics) with an 8,000-voxel creature standing, built
//                                       as the voxelizer builds one: per voxel a mesh filter,
//                                       a mesh renderer, a mesh or box collider sharing one
//                                       cube, a kinematic body, the Voxel tag and layer, a
//                                       voxel marker; the creature's target on the root
//   EmptyFrame                          the same frame with no objects at all
//   RawBulletStillVoxels/8000/<collider> the same 8,000 kinematic bodies asleep in a plain
//                                       Bullet world, one step of 0.02 s
//   Frames are 0.02 s, so each frame runs one fixed step, as Bullet's step does.
//
//   AimSearch/<collider>/grid           the launcher's 20 sweeps (radius 0.25 growing by 0.1,
//                                       tilted up by 2.5 degrees each, 100 units) through the
//                                       creature's own SphereCastVoxels
//   AimSearch/<collider>/physics        the same 20 sweeps as physics sphere casts against the
//                                       voxel layer
//   Counter hits: how many of the 20 found a voxel (the two must agree).
//
// Collider argument: 0 mesh colliders (what the voxelizer makes), 1 box colliders.

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/OwnerTimers.h"
#include "engine/PrefsStore.h"
#include "engine/RoutineRunner.h"
#include "engine/TemplateLibrary.h"
#include "engine/TweenManager.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/flow/GameSetup.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"
#include "physics/BoxCollider.h"
#include "physics/MeshCollider.h"
#include "physics/PhysicsWorld.h"
#include "physics/PhysicsWorld2D.h"
#include "physics/Rigidbody.h"
#include "render/CameraBrain.h"
#include "render/Material.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/ui/UiEventSystem.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tb {
namespace {

constexpr int kSide = 20;  // 20 x 20 x 20 = 8,000 voxels
constexpr float kCell = 0.3f;
constexpr float kFrame = 0.02f;
constexpr int kVoxelLayer = 8;
// Long enough for every still body to fall asleep.
constexpr int kSettleFrames = 150;

void SetUpOnce() {
  static const bool done = [] {
    Log::SetEchoToConsole(false);
    Prefs::Use(PrefsStore::InMemory());
    RegisterGameTags();
    return true;
  }();
  (void)done;
}

/// Every service a headless game scene runs (drawing is the one left out: there is no GPU).
void StartServices(World& world) {
  world.Service<PhysicsWorld>();
  world.Service<PhysicsWorld2D>();
  world.Service<OwnerTimers>();
  world.Service<TweenManager>();
  world.Service<RoutineRunner>();
  world.Service<UiEventSystem>();
  world.Service<CameraBrain>();
  world.Service<TemplateLibrary>();
}

struct Creature {
  std::shared_ptr<MeshData> Cube = MeshBuilder::Cube("VoxelCube", kCell);
  Material Paint{"VoxelPaint", Color(0.4f, 0.7f, 0.3f)};
  GameObject* Root = nullptr;
  VoxelObjectComponent* Target = nullptr;

  Creature(World& world, bool boxes) {
    GameObject& root = world.CreateObject("Creature");
    root.GetTransform().SetPosition(Vec3(-0.5f * kSide * kCell, 0.0f, 20.0f));
    Root = &root;
    for (int y = 0; y < kSide; ++y) {
      GameObject& layer = world.CreateObject("Layer", &root.GetTransform());
      layer.GetTransform().SetLocalPosition(Vec3(0.0f, static_cast<float>(y) * kCell, 0.0f));
      for (int z = 0; z < kSide; ++z) {
        for (int x = 0; x < kSide; ++x) {
          GameObject& voxel = world.CreateObject("Voxel", &layer.GetTransform());
          voxel.GetTransform().SetLocalPosition(Vec3(static_cast<float>(x), 0.0f, static_cast<float>(z)) * kCell);
          voxel.SetTag(R::Tag::Voxel);
          voxel.SetLayer(kVoxelLayer);
          voxel.AddComponent<MeshFilter>().SetSharedMesh(Cube.get());
          voxel.AddComponent<MeshRenderer>().SetSharedMaterial(&Paint);
          if (boxes) {
            voxel.AddComponent<BoxCollider>().SetSize(Vec3(kCell));
          } else {
            voxel.AddComponent<MeshCollider>().SetMesh(Cube.get());
          }
          voxel.AddComponent<Rigidbody>().SetIsKinematic(true);
          voxel.AddComponent<VoxelMarker>();
        }
      }
    }
    Target = &root.AddComponent<VoxelObjectComponent>();
  }
};

// ============================================================================================
// A still creature, frame by frame
// ============================================================================================

void StillCreatureFrame(benchmark::State& state) {
  SetUpOnce();
  World world;
  StartServices(world);
  Creature creature(world, state.range(1) != 0);
  for (int i = 0; i < kSettleFrames; ++i) world.Frame(kFrame);
  for (auto _ : state) world.Frame(kFrame);
  const PhysicsWorld::Stats stats = world.Service<PhysicsWorld>().GetStats();
  state.counters["bodies"] = stats.Bodies;
  state.counters["awake"] = stats.AwakeBodies;
  state.counters["health"] = creature.Target->GetHealth();
}

void EmptyFrame(benchmark::State& state) {
  SetUpOnce();
  World world;
  StartServices(world);
  for (int i = 0; i < kSettleFrames; ++i) world.Frame(kFrame);
  for (auto _ : state) world.Frame(kFrame);
}

// The same bodies as one would make them by hand: kinematic, one shared shape, asleep.
struct RawStill {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::shared_ptr<MeshData> cube = MeshBuilder::Cube("RawCube", kCell);
  std::vector<int> indices;
  btTriangleIndexVertexArray triangles;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit RawStill(bool boxes) {
    if (boxes) {
      auto box = std::make_unique<btBoxShape>(btVector3(kCell, kCell, kCell) * 0.5f);
      box->setMargin(std::min(0.04f, 0.2f * kCell * 0.5f));
      shape = std::move(box);
    } else {
      indices.assign(cube->Indices.begin(), cube->Indices.end());
      btIndexedMesh part;
      part.m_numTriangles = static_cast<int>(cube->TriangleCount());
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
      part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
      part.m_numVertices = static_cast<int>(cube->Positions.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(cube->Positions.data());
      part.m_vertexStride = static_cast<int>(sizeof(Vec3));
      part.m_indexType = PHY_INTEGER;
      part.m_vertexType = PHY_FLOAT;
      triangles.addIndexedMesh(part, PHY_INTEGER);
      shape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true, true);
    }
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    for (int y = 0; y < kSide; ++y) {
      for (int z = 0; z < kSide; ++z) {
        for (int x = 0; x < kSide; ++x) {
          btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
          info.m_startWorldTransform =
              btTransform(btQuaternion::getIdentity(), btVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) * kCell);
          auto body = std::make_unique<btRigidBody>(info);
          body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
          world.addRigidBody(body.get());
          body->setActivationState(ISLAND_SLEEPING);
          bodies.push_back(std::move(body));
        }
      }
    }
    for (int i = 0; i < kSettleFrames; ++i) world.stepSimulation(kFrame, 0);
  }
  ~RawStill() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

void RawBulletStillVoxels(benchmark::State& state) {
  RawStill scene(state.range(1) != 0);
  for (auto _ : state) scene.world.stepSimulation(kFrame, 0);
  int awake = 0;
  for (const auto& b : scene.bodies) awake += b->isActive() ? 1 : 0;
  state.counters["bodies"] = static_cast<double>(scene.bodies.size());
  state.counters["awake"] = awake;
}

void StillArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"voxels", "boxes"});
  for (int boxes : {0, 1}) b->Args({kSide * kSide * kSide, boxes});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(StillCreatureFrame)->Apply(StillArgs);
BENCHMARK(RawBulletStillVoxels)->Apply(StillArgs);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

// ============================================================================================
// The launcher's aim search
// ============================================================================================

// The launch point stands in front of the creature, a little low, looking at its lower half;
// each sweep tilts up, so the search crosses the creature from its foot up past its top.
struct AimSearch {
  Vec3 LaunchPoint{0.5f, 0.5f, 0.0f};
  Vec3 Direction(int i) const {
    const Quat tilt = Euler(-10.0f + 2.5f * static_cast<float>(i), 4.0f, 0.0f);
    return tilt * Axis::Forward;
  }
  static float Radius(int i) { return 0.25f + 0.1f * static_cast<float>(i); }
};

void AimSearchBench(benchmark::State& state, bool viaGrid) {
  SetUpOnce();
  World world;
  StartServices(world);
  Creature creature(world, state.range(0) != 0);
  world.Frame(kFrame);
  PhysicsWorld& physics = world.Service<PhysicsWorld>();
  const AimSearch aim;
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < 20; ++i) {
      if (viaGrid) {
        Vec3 point(0.0f);
        GameObject* voxel = nullptr;
        hits += creature.Target->SphereCastVoxels(aim.LaunchPoint, aim.Direction(i), AimSearch::Radius(i), 100.0f, point, voxel) ? 1 : 0;
        benchmark::DoNotOptimize(point);
      } else {
        const auto hit = physics.SphereCast(aim.LaunchPoint, AimSearch::Radius(i), aim.Direction(i), 100.0f, LayerMask::Of(kVoxelLayer));
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
      }
    }
  }
  state.counters["hits"] = hits;
  state.counters["casts"] = 20;
}

void AimSearchGrid(benchmark::State& state) { AimSearchBench(state, true); }
void AimSearchPhysics(benchmark::State& state) { AimSearchBench(state, false); }

BENCHMARK(AimSearchGrid)->ArgName("boxes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AimSearchPhysics)->ArgName("boxes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tb
