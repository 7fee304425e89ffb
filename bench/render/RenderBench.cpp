// What a frame costs to draw: 10,000 instanced cubes inside the tube, at the phone's
// 540x1170, off screen (Mesa's software rasteriser on machines without a GPU). Counters give
// the draw calls and instances of a frame; the time includes waiting for the GPU to finish.

#include "engine/Camera.h"
#include "engine/World.h"
#include "platform/Window.h"
#include "render/Gl.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/QualitySettings.h"
#include "render/RenderSettings.h"
#include "render/Renderer.h"
#include "render/SplineMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tb {
namespace {

constexpr int kWidth = 540, kHeight = 1170;

// Each run builds a Scene of its own. The components get bare pointers from get(), while the
// shared_ptr members here hold the mesh and materials through every timed frame.
struct Scene {
  std::unique_ptr<World> World_;
  std::shared_ptr<MeshData> Cube = MeshBuilder::Cube();
  std::shared_ptr<Material> CubeMaterial = std::make_shared<Material>("Cube");
  std::shared_ptr<Material> TubeMaterial = std::make_shared<Material>("Tube", Color(0.8f, 0.87f, 0.95f, 1));
  Renderer* Draw = nullptr;

  explicit Scene(int cubes) {
    World_ = std::make_unique<World>();
    World& world = *World_;
    world.GetScreen().Resize(kWidth, kHeight);
    Draw = &world.Service<Renderer>();
    Draw->SetOutput(kWidth, kHeight, Rect{0, 0, kWidth, kHeight});

    GameObject& track = world.CreateObject("Track");
    world.BeginCreationBatch();
    auto& spline = track.AddComponent<SplineComponent>();
    // The track runs straight along z for the first three samples' worth of cubes, then bends
    // towards +x and down, ending at (24, -12, 150).
    spline.SetPoints({{{0, 0, -10}}, {{0, 0, 30}}, {{8, -4, 70}}, {{20, -8, 110}}, {{24, -12, 150}}});
    track.AddComponent<MeshFilter>();
    auto& sweep = track.AddComponent<SplineMesh>();
    sweep.Radius = 6.0f;
    sweep.Segments = 64;
    auto& tube = track.AddComponent<MeshRenderer>();
    tube.SetSharedMaterial(TubeMaterial.get());
    // The tube encloses the cubes, so as a caster it would stand between them and the sun.
    tube.CastShadows = false;
    world.EndCreationBatch();

    // Cubes on the tube's wall, in rings along the track, five colours.
    const Color palette[5] = {{1, 0.3f, 0.4f}, {1, 0.75f, 0.2f}, {0.3f, 0.8f, 0.45f}, {0.3f, 0.6f, 1}, {0.7f, 0.4f, 1}};
    for (int i = 0; i < cubes; ++i) {
      // With 10,000 cubes, cube 0 sits at 0.05, cube 5,000 at 0.5 and the last just under 0.95.
      // With none the loop never runs, so nothing divides by zero.
      const float percent = 0.05f + 0.9f * static_cast<float>(i) / static_cast<float>(cubes);
      // Each cube turns 137.5 degrees on from the one before: cube 3 gets 412.5, wrapped to 52.5.
      // The angles repeat after 144 cubes.
      const float angle = std::fmod(static_cast<float>(i) * 137.5f, 360.0f);
      // 5.7 stays just inside the sweep's radius of 6, so change the two together.
      const auto at = spline.PlaceAt(percent, angle, 5.7f);
      GameObject& o = world.CreateObject("Cube");
      o.GetTransform().SetPositionAndRotation(at.Position, at.Rotation);
      o.GetTransform().SetLocalScale(Vec3(0.5f));
      o.AddComponent<MeshFilter>().SetSharedMesh(Cube.get());
      auto& r = o.AddComponent<MeshRenderer>();
      r.SetSharedMaterial(CubeMaterial.get());
      // Colour is set per renderer, so all cubes keep one mesh and one material and can still be
      // drawn as instances.
      r.SetColorOverride(palette[i % 5]);
    }

    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    const SplineSample start = spline.Evaluate(0.02f);
    // The camera starts at 0.02 of the track, before the first cube at 0.05, and 2 units off the
    // centre line, still within the tube.
    cam.GetTransform().SetPositionAndRotation(start.Position + start.Up * -2.0f, start.Rotation * Euler(12, 0, 0));
    cam.AddComponent<Camera>().FarClip = 200.0f;
    GameObject& sun = world.CreateObject("Sun");
    sun.GetTransform().SetEulerAngles(Vec3(58, 28, 0));
    sun.AddComponent<Light>();
    auto& env = world.CreateObject("Environment").AddComponent<RenderSettings>();
    env.Fog = true;
    env.FogEnd = 90.0f;
  }
};

// Opened on the first call and kept until the process ends, so it outlives every Scene. A failed
// open is not retried: the null stays and each run skips.
std::unique_ptr<Window>& SharedWindow() {
  static std::unique_ptr<Window> window = [] {
    WindowConfig config;
    config.Width = kWidth;
    config.Height = kHeight;
    config.Offscreen = true;
    return Window::Open(config);
  }();
  return window;
}

void BM_DrawCubesInTube(benchmark::State& state) {
  if (!SharedWindow()) {
    state.SkipWithError("no offscreen GL 3.3 context");
    return;
  }
  // Quality is static state, so a level set by an earlier run would otherwise carry over.
  QualitySettings::Reset();
  QualitySettings::SetQualityLevel(static_cast<int>(state.range(1)));
  Scene scene(static_cast<int>(state.range(0)));
  scene.World_->Frame(1.0f / 60.0f);  // uploads, shader first use
  for (auto _ : state) {
    scene.World_->Frame(1.0f / 60.0f);
    // GL may queue commands; without this wait the clock could stop before the picture is drawn.
    gl::Finish();
  }
  // Read once after the loop, so these figures, gather_ms too, describe the last frame and are not
  // averages.
  const RenderStats& s = scene.Draw->Stats();
  state.counters["draw_calls"] = s.DrawCalls;
  state.counters["shadow_draw_calls"] = s.ShadowDrawCalls;
  state.counters["instances"] = s.Instances;
  state.counters["culled"] = s.Culled;
  state.counters["gather_ms"] = s.GatherMilliseconds;
  state.counters["triangles"] = static_cast<double>(s.Triangles);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(QualitySettings::Current().Name);
}
// The arguments are cubes, then quality level. The run with no cubes gives the base cost to
// subtract from the first. Real time counts the wait in Finish, which processor time could miss.
BENCHMARK(BM_DrawCubesInTube)->Args({10000, 1})->Args({10000, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tb
