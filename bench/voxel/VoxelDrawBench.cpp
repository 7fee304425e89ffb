// What a voxel creature costs to draw: a solid 22x22x22 block of 10,648 voxel objects (each a
// mesh filter with one of six shared cube meshes, a mesh renderer with the one palette
// material, a mesh collider and a kinematic body), in the tube, at the phone's 540x1170 off
// screen (Mesa's software rasteriser on machines without a GPU). Side by side with the same
// frame without the creature, still, and with 300 voxels flying (moved every frame) and 30
// switched off. Counters: the frame's draw calls (main pass, the tube's one included, and
// shadow pass apart), the drawing thread's processor time in the renderer (render_ms: the
// walk, batching and issuing the draws with the driver's work inside the calls, not the
// wait for the picture) and the part of it spent finding what to draw (gather_ms).

#include "engine/Camera.h"
#include "engine/World.h"
#include "physics/MeshCollider.h"
#include "physics/Rigidbody.h"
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

#include <algorithm>
#include <cmath>
#include <vector>

namespace tb {
namespace {

constexpr int kWidth = 540, kHeight = 1170;
constexpr int kSide = 22;          // voxels along each edge of the creature
constexpr float kVoxel = 0.25f;    // a voxel's edge in world units
constexpr int kPaletteSize = 6;    // one shared cube mesh per palette colour

struct CreatureScene {
  std::unique_ptr<World> World_;
  std::shared_ptr<MeshData> Meshes[kPaletteSize];
  std::shared_ptr<TextureData> Palette = std::make_shared<TextureData>("VoxelPalette", kPaletteSize, 1);
  std::shared_ptr<Material> VoxelMaterial = std::make_shared<Material>("Voxels");
  std::shared_ptr<Material> TubeMaterial = std::make_shared<Material>("Tube", Color(0.8f, 0.87f, 0.95f, 1));
  std::vector<Transform*> Voxels;
  std::vector<Vec3> Homes;
  Renderer* Draw = nullptr;

  explicit CreatureScene(bool creature) {
    World_ = std::make_unique<World>();
    World& world = *World_;
    world.GetScreen().Resize(kWidth, kHeight);
    Draw = &world.Service<Renderer>();
    Draw->SetOutput(kWidth, kHeight, Rect{0, 0, kWidth, kHeight});

    GameObject& track = world.CreateObject("Track");
    world.BeginCreationBatch();
    auto& spline = track.AddComponent<SplineComponent>();
    spline.SetPoints({{{0, 0, -10}}, {{0, 0, 30}}, {{0, 0, 70}}});
    track.AddComponent<MeshFilter>();
    auto& sweep = track.AddComponent<SplineMesh>();
    sweep.Radius = 6.0f;
    sweep.Segments = 64;
    auto& tube = track.AddComponent<MeshRenderer>();
    tube.SetSharedMaterial(TubeMaterial.get());
    tube.CastShadows = false;
    world.EndCreationBatch();

    const Color colours[kPaletteSize] = {{1, 0.3f, 0.4f}, {1, 0.75f, 0.2f}, {0.3f, 0.8f, 0.45f},
                                         {0.3f, 0.6f, 1},  {0.7f, 0.4f, 1},  {0.95f, 0.95f, 0.9f}};
    Palette->Filter = TextureFilter::Nearest;
    for (int i = 0; i < kPaletteSize; ++i) {
      Palette->SetPixel(i, 0, colours[i]);
      // Every vertex of mesh i samples palette cell i.
      Meshes[i] = MeshBuilder::Cube("VoxelCube" + std::to_string(i), kVoxel);
      for (Vec2& uv : Meshes[i]->UVs) uv = Vec2((static_cast<float>(i) + 0.5f) / kPaletteSize, 0.5f);
      Meshes[i]->Touch();
    }
    VoxelMaterial->MainTexture = Handle<TextureData>(Palette.get());
    if (creature) BuildCreature(world);

    GameObject& cam = world.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.GetTransform().SetPosition(Vec3(1.5f, 1.0f, 12.0f));
    cam.GetTransform().LookAt(Vec3(0, 0, 30));
    cam.AddComponent<Camera>().FarClip = 200.0f;
    GameObject& sun = world.CreateObject("Sun");
    sun.GetTransform().SetEulerAngles(Vec3(58, 28, 0));
    sun.AddComponent<Light>();
    auto& env = world.CreateObject("Environment").AddComponent<RenderSettings>();
    env.Fog = true;
    env.FogEnd = 90.0f;
  }

  // The creature as the game builds one: a root, four parts, the voxels under the parts.
  void BuildCreature(World& world) {
    GameObject& root = world.CreateObject("Creature");
    root.GetTransform().SetPosition(Vec3(0, 0, 30));
    Transform* parts[4];
    for (int p = 0; p < 4; ++p) parts[p] = &world.CreateObject("Part" + std::to_string(p), &root.GetTransform()).GetTransform();
    const float half = static_cast<float>(kSide - 1) * 0.5f * kVoxel;
    for (int x = 0; x < kSide; ++x) {
      for (int y = 0; y < kSide; ++y) {
        for (int z = 0; z < kSide; ++z) {
          const int part = (y * 4) / kSide;
          GameObject& v = world.CreateObject("Voxel", parts[part]);
          const Vec3 at = Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) * kVoxel - Vec3(half);
          v.GetTransform().SetLocalPosition(at);
          MeshData* mesh = Meshes[(x * 7 + y * 3 + z) % kPaletteSize].get();
          v.AddComponent<MeshFilter>().SetSharedMesh(mesh);
          v.AddComponent<MeshRenderer>().SetSharedMaterial(VoxelMaterial.get());
          auto& collider = v.AddComponent<MeshCollider>();
          collider.SetMesh(mesh);
          collider.SetConvex(true);
          v.AddComponent<Rigidbody>().SetIsKinematic(true);
          Voxels.push_back(&v.GetTransform());
          Homes.push_back(at);
        }
      }
    }
  }
};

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

// range(0): with the creature; range(1): voxels flying each frame (30 more switched off).
void BM_VoxelCreatureFrame(benchmark::State& state) {
  if (!SharedWindow()) {
    state.SkipWithError("no offscreen GL 3.3 context");
    return;
  }
  QualitySettings::Reset();
  const bool creature = state.range(0) != 0;
  const int flying = creature ? static_cast<int>(state.range(1)) : 0;
  CreatureScene scene(creature);
  World& world = *scene.World_;
  // The surface voxels nearest the camera are the ones an impact sets loose.
  std::vector<size_t> loose;
  for (size_t i = 0; i < scene.Voxels.size() && static_cast<int>(loose.size()) < flying + 30; ++i) {
    if (scene.Homes[i].z < -static_cast<float>(kSide - 2) * 0.5f * kVoxel) loose.push_back(i);
  }
  for (size_t k = static_cast<size_t>(std::min<int>(flying, static_cast<int>(loose.size()))); k < loose.size(); ++k) {
    scene.Voxels[loose[k]]->GetGameObject().SetActive(false);
  }
  if (!flying) loose.clear();
  loose.resize(std::min(loose.size(), static_cast<size_t>(flying)));

  int frame = 0;
  const auto step = [&] {
    ++frame;
    for (size_t k = 0; k < loose.size(); ++k) {
      const float t = static_cast<float>(frame) * 0.05f + static_cast<float>(k);
      scene.Voxels[loose[k]]->SetLocalPosition(scene.Homes[loose[k]] + Vec3(std::sin(t), std::cos(t), -1.0f - std::sin(t * 0.7f)));
    }
    world.Frame(1.0f / 60.0f);
  };
  for (int i = 0; i < 30; ++i) step();  // uploads, shader first use, what settles in the first frames
  gl::Finish();
  double renderMs = 0.0, gatherMs = 0.0;
  for (auto _ : state) {
    step();
    gl::Finish();
    renderMs += scene.Draw->Stats().CpuMilliseconds;
    gatherMs += scene.Draw->Stats().GatherMilliseconds;
  }
  const RenderStats& s = scene.Draw->Stats();
  state.counters["draw_calls"] = s.DrawCalls - s.ShadowDrawCalls;
  state.counters["shadow_draw_calls"] = s.ShadowDrawCalls;
  state.counters["instances"] = s.Instances;
  state.counters["triangles"] = static_cast<double>(s.Triangles);
  const double frames = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["render_ms"] = renderMs / frames;
  state.counters["gather_ms"] = gatherMs / frames;
  state.SetLabel(!creature ? "no creature" : flying ? "creature, 300 flying, 30 off" : "creature, still");
}
BENCHMARK(BM_VoxelCreatureFrame)->Args({0, 0})->Args({1, 0})->Args({1, 300})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tb
