// Cost of the frame loop itself: a frame of 1,000 components whose callbacks do nothing.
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
