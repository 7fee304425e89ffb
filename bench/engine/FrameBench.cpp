// Cost of the frame loop itself: a frame of 1,000 components whose callbacks do nothing, and
// a frame of 8,000 objects whose components have no frame callbacks (a still creature's
// voxels) beside an empty frame: those cost nothing per frame.
#include "engine/World.h"

#include <benchmark/benchmark.h>

namespace tb {
namespace {

class Idle : public Component {
 public:
  TB_COMPONENT(Idle)
  void OnUpdate() override {}
  void OnPhysicsStep() override {}
  void OnLateUpdate() override {}
};

void BM_FrameOf1000Components(benchmark::State& state) {
  World world;
  for (int i = 0; i < 1000; ++i) world.CreateObject("o").AddComponent<Idle>();
  world.Frame(0.02f);
  for (auto _ : state) {
    // One fixed step per frame, as at 50 frames a second.
    world.Frame(0.02f);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameOf1000Components);

/// Data only, as a voxel's marker is: no frame callback.
class Marker : public Component {
 public:
  TB_COMPONENT(Marker)
  int Id = 0;
};

void BM_EmptyFrame(benchmark::State& state) {
  World world;
  world.Frame(0.02f);
  for (auto _ : state) world.Frame(0.02f);
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameOf8000ObjectsWithoutCallbacks(benchmark::State& state) {
  World world;
  for (int i = 0; i < 8000; ++i) world.CreateObject("voxel").AddComponent<Marker>().Id = i;
  world.Frame(0.02f);
  for (auto _ : state) world.Frame(0.02f);
}
BENCHMARK(BM_FrameOf8000ObjectsWithoutCallbacks);

void BM_WorldPoseOfNestedTransform(benchmark::State& state) {
  World world;
  Transform* parent = nullptr;
  for (int i = 0; i < 5; ++i) parent = &world.CreateObject("level", parent).GetTransform();
  Transform& root = parent->Root();
  float x = 0.0f;
  for (auto _ : state) {
    root.SetPosition({x += 0.01f, 0, 0});
    benchmark::DoNotOptimize(parent->Position());
  }
}
BENCHMARK(BM_WorldPoseOfNestedTransform);

}  // namespace
}  // namespace tb
