// Spline queries at the size the game rides: 50 control points over ~500 units.
#include "engine/Spline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace tb;

// Fixed seed 7 gives the same control points on every run of a build, so timings of the benchmarks
// that share this curve can be compared.
Spline TubeSpline() {
  std::vector<SplinePoint> points;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
  float z = 0.0f;
  for (int i = 0; i < 50; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({{300.0f + 30.0f * std::sin(t * 0.31f) + jitter(rng), 50.0f + 12.0f * std::cos(t * 0.17f), z},
                      Axis::Up, 10.0f * std::sin(t * 0.5f)});
    // Each step adds between 7 and 13, so z always grows and the curve never doubles back along
    // it; stepping after the push puts the first point at z = 0.
    z += 7.0f + 6.0f * std::abs(std::sin(t * 0.9f));
  }
  return Spline(std::move(points));
}

// Points where riders are: within a tube radius (5) of the curve.
std::vector<Vec3> PointsNear(const Spline& spline, int count) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), offset(-5.0f, 5.0f);
  std::vector<Vec3> out;
  for (int i = 0; i < count; ++i) out.push_back(spline.EvaluatePosition(unit(rng)) + Vec3(offset(rng), offset(rng), offset(rng)));
  return out;
}

void BM_SplineProject(benchmark::State& state) {
  const Spline spline = TubeSpline();
  const std::vector<Vec3> points = PointsNear(spline, 1024);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.Project(points[i]));
    // The mask wraps the index only because 1024 is a power of two: 1023 + 1 = 1024, and 1024 &
    // 1023 = 0. Change it together with the point count.
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_SplineProject);

// A rider's projection: only a short window around where it was last frame.
void BM_SplineProjectWindow(benchmark::State& state) {
  const Spline spline = TubeSpline();
  const std::vector<Vec3> points = PointsNear(spline, 1024);
  std::vector<float> around;
  // Full projections, done before the timed loop, supply each window's centre.
  for (const Vec3& p : points) around.push_back(spline.Project(p).Percent);
  size_t i = 0;
  for (auto _ : state) {
    // Near the ends the bounds leave 0 to 1: a centre of 0.01 gives -0.01 to 0.03.
    benchmark::DoNotOptimize(spline.Project(points[i], around[i] - 0.02f, around[i] + 0.02f));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_SplineProjectWindow);

void BM_SplineEvaluate(benchmark::State& state) {
  const Spline spline = TubeSpline();
  float p = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.Evaluate(p));
    // About 1,368 steps sweep the curve once; subtracting 1 keeps the overshoot, so the next sweep
    // starts slightly shifted.
    p += 0.000731f;
    if (p > 1.0f) p -= 1.0f;
  }
}
BENCHMARK(BM_SplineEvaluate);

void BM_SplineEvaluatePosition(benchmark::State& state) {
  const Spline spline = TubeSpline();
  float p = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.EvaluatePosition(p));
    p += 0.000731f;
    if (p > 1.0f) p -= 1.0f;
  }
}
BENCHMARK(BM_SplineEvaluatePosition);

void BM_SplineBuild(benchmark::State& state) {
  const Spline spline = TubeSpline();
  for (auto _ : state) {
    // A new object each pass, so nothing carries over from the last build.
    Spline copy;
    copy.SetPoints(spline.Points());
    benchmark::DoNotOptimize(copy.Length());
  }
}
BENCHMARK(BM_SplineBuild);

}  // namespace
