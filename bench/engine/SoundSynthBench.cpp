// What the sounds cost at start-up: reading and synthesizing every shipped description at the
// mixer's rate, as the sound device does before the first scene.
#include "engine/ContentPaths.h"
#include "engine/SoundSynth.h"

#include <benchmark/benchmark.h>

namespace tb {
namespace {

void BM_SynthesizeShippedSounds(benchmark::State& state) {
  size_t samples = 0;
  for (auto _ : state) {
    std::vector<ContentError> errors;
    samples = 0;
    for (const SoundSynth::Description& sound : SoundSynth::LoadFolder(ContentPaths::Dir() / "sounds", errors)) {
      samples += SoundSynth::Render(sound).size();
    }
    benchmark::DoNotOptimize(samples);
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_SynthesizeShippedSounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb
