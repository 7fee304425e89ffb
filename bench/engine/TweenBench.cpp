// One tweens pass over many running tweens: float tweens with a setter, and position tweens
// on as many objects. The clock is moved forward by hand so that every pass computes new values
// and nothing completes.

#include "engine/Tween.h"
#include "engine/TweenManager.h"
#include "engine/World.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kTweens = 1000;
constexpr float kLongDuration = 1.0e6f;
constexpr double kFrame = 1.0 / 60.0;

void RunPasses(benchmark::State& state, tb::World& world) {
  auto& tweens = world.Service<tb::TweenManager>();
  for (auto _ : state) {
    world.GetClock().TimeSinceStart += kFrame;
    tweens.OnAfterUpdate(static_cast<float>(kFrame));
  }
  state.counters["tweens"] = static_cast<double>(tweens.RunningCount());
}

void BM_TweenUpdate1000(benchmark::State& state) {
  tb::World world;
  tb::GameObject& owner = world.CreateObject("Owner");
  std::vector<float> values(kTweens, 0.0f);
  for (int i = 0; i < kTweens; ++i) {
    float* v = &values[static_cast<size_t>(i)];
    tb::TweenFloat(owner, 0.0f, 1.0f, kLongDuration, [v](float x) { *v = x; }).SetEase(tb::Ease::OutCubic);
  }
  RunPasses(state, world);
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_TweenUpdate1000);

void BM_TweenUpdate1000Positions(benchmark::State& state) {
  tb::World world;
  for (int i = 0; i < kTweens; ++i) {
    tb::GameObject& o = world.CreateObject("Marble" + std::to_string(i));
    tb::TweenPosition(o.GetTransform(), tb::Vec3(1.0f, 2.0f, 3.0f), kLongDuration);
  }
  RunPasses(state, world);
}
BENCHMARK(BM_TweenUpdate1000Positions);

}  // namespace
