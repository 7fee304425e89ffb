// Draws small scenes into an off-screen GL context (SDL's offscreen driver, Mesa) and reads
// the pixels back.

#include "engine/Camera.h"
#include "engine/World.h"
#include "platform/Window.h"
#include "render/Light.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"
#include "render/QualitySettings.h"
#include "render/RenderSettings.h"
#include "render/Renderer.h"
#include "render/ShaderVariantCollection.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Checks the renderer by its output: a test fills a World with objects, runs World::Frame, then
// compares single pixels and draw statistics with what the scene should give. One window, and so
// one GL context, serves the whole suite, while each test gets a fresh world, renderer, camera and
// light. Overlay components hand over their quads through EmitQuads. A change to the scene needs
// another Frame before its pixels can be read. Quality settings are static and outlive a world, so
// the fixture resets them before and after each test.
constexpr int kW = 64, kH = 128;

// A screen quad and two world quads, one behind the test's wall and one in front of it.
class TestOverlay : public Component, public OverlaySource {
 public:
  TB_COMPONENT(TestOverlay)
  void EmitQuads(std::vector<QuadBatch>& out) override {
    QuadBatch screen;
    screen.Space = QuadSpace::Screen;
    const Color green(0, 1, 0, 1);
    screen.Vertices = {{{0, 0, 0}, {0, 0}, green}, {{10, 0, 0}, {1, 0}, green}, {{10, 10, 0}, {1, 1}, green}, {{0, 10, 0}, {0, 1}, green}};
    out.push_back(screen);
    for (float z : {5.0f, 15.0f}) {
      QuadBatch world;
      world.Space = QuadSpace::World;
      const Color c = z < 10.0f ? Color(1, 1, 0, 1) : Color(1, 0, 1, 1);
      const float x = -0.5f;  // left of centre: behind or in front of the wall at z 10
      world.Vertices = {{{x - 0.3f, -0.3f, z}, {0, 0}, c}, {{x + 0.3f, -0.3f, z}, {1, 0}, c}, {{x + 0.3f, 0.3f, z}, {1, 1}, c},
                        {{x - 0.3f, 0.3f, z}, {0, 1}, c}};
      out.push_back(world);
    }
  }
};

// One world quad of its own colour at depth `Z`, centred on the view's axis.
class DepthQuad : public Component, public OverlaySource {
 public:
  TB_COMPONENT(DepthQuad)
  float Z = 5.0f;
  Color Tint;
  void EmitQuads(std::vector<QuadBatch>& out) override {
    QuadBatch b;
    b.Space = QuadSpace::World;
    // Half the side over the depth is 0.1 at any Z: 0.5 at 5, 0.9 at 9. Two such quads cover the
    // same pixels, so the centre pixel shows whichever was drawn last.
    const float h = 0.1f * Z;  // the same size on screen at any depth
    b.Vertices = {{{-h, -h, Z}, {0, 0}, Tint}, {{h, -h, Z}, {1, 0}, Tint}, {{h, h, Z}, {1, 1}, Tint}, {{-h, h, Z}, {0, 1}, Tint}};
    out.push_back(b);
  }
};

class RenderOffscreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WindowConfig config;
    config.Width = kW;
    config.Height = kH;
    config.Offscreen = true;
    window = Window::Open(config);
  }
  static void TearDownTestSuite() {
    window.reset();
  }
  void SetUp() override {
    ASSERT_NE(window, nullptr) << "SDL's offscreen video driver gave no OpenGL 3.3 core context";
    QualitySettings::Reset();
    cube = MeshBuilder::Cube();
    material = std::make_shared<Material>("Matte", Color(1, 1, 1, 1));
    world = std::make_unique<World>();
    // The screen size matches the renderer's output below, so a point from WorldToScreenPoint can
    // be used directly as a pixel of the image.
    world->GetScreen().Resize(kW, kH);
    renderer = &world->Service<Renderer>();
    ASSERT_TRUE(renderer->Ready());
    renderer->SetOutput(kW, kH, Rect{0, 0, kW, kH});
    GameObject& cam = world->CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    camera = &cam.AddComponent<Camera>();
    camera->Background = Color(0, 0, 0, 1);
    GameObject& sun = world->CreateObject("Sun");
    sun.GetTransform().SetEulerAngles(Vec3(30, 0, 0));
    light = &sun.AddComponent<Light>();
    light->Color = Color(1, 1, 1, 1);
    auto& env = world->CreateObject("Environment").AddComponent<RenderSettings>();
    env.AmbientSky = env.AmbientGround = Color(0.5f, 0.5f, 0.5f, 1);
  }
  void TearDown() override {
    // The world goes first, while the window's context and the mesh and material its objects point
    // to are still alive.
    world.reset();
    QualitySettings::Reset();
  }

  // The colour is an override on the renderer, not a change to the shared material, so cubes of
  // different colours can still go into one draw call.
  MeshRenderer& Cube(Vec3 at, Vec3 scale, Color color) {
    GameObject& o = world->CreateObject("Cube");
    o.GetTransform().SetPosition(at);
    o.GetTransform().SetLocalScale(scale);
    o.AddComponent<MeshFilter>().SetSharedMesh(cube.get());
    auto& r = o.AddComponent<MeshRenderer>();
    r.SetSharedMaterial(material.get());
    r.SetColorOverride(color);
    return r;
  }
  Color Pixel(int x, int y) {
    int w = 0, h = 0;
    const std::vector<uint8_t> p = renderer->ReadPixels(w, h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    // Four bytes a pixel, bottom row first: (32, 64) starts at byte (64 * 64 + 32) * 4 = 16512.
    // The caller keeps x and y inside the image.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
    // Alpha is given as 1 whatever was stored, so results can be compared with opaque colours.
    return {p[i] / 255.0f, p[i + 1] / 255.0f, p[i + 2] / 255.0f, 1.0f};
  }

  static std::unique_ptr<Window> window;
  std::unique_ptr<World> world;
  Renderer* renderer = nullptr;
  Camera* camera = nullptr;
  Light* light = nullptr;
  std::shared_ptr<MeshData> cube;
  std::shared_ptr<Material> material;
};
std::unique_ptr<Window> RenderOffscreenTest::window;

TEST_F(RenderOffscreenTest, IdenticalMeshesDrawInOneInstancedCallEachInItsOwnColour) {
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Centres are 0.55 apart and cubes 0.5 wide, leaving gaps of 0.05. Columns 0 to 4 lie at x
      // -2.5 to -0.3 and are red, 5 to 9 at 0.25 to 2.45 and are blue, so the colours meet
      // mid-picture.
      Cube({-2.5f + static_cast<float>(x) * 0.55f, -2.5f + static_cast<float>(y) * 0.55f, 10.0f}, Vec3(0.5f),
           x < 5 ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1));
    }
  }
  world->Frame(0.02f);
  ASSERT_TRUE(renderer->DrewThisFrame());
  const RenderStats& s = renderer->Stats();
  EXPECT_EQ(s.Instances, 100);
  EXPECT_EQ(s.DrawCalls - s.ShadowDrawCalls, 1) << "a hundred cubes of one material: one draw";
  EXPECT_EQ(s.ShadowDrawCalls, 1);
  const Color left = Pixel(kW / 2 - 6, kH / 2), right = Pixel(kW / 2 + 6, kH / 2);
  EXPECT_GT(left.r, 0.4f);
  EXPECT_LT(left.b, 0.1f);
  EXPECT_GT(right.b, 0.4f);
  EXPECT_LT(right.r, 0.1f);
}

TEST_F(RenderOffscreenTest, DisabledRendererIsNotDrawnAndFarOnesVanishInFog) {
  MeshRenderer& wall = Cube({0, 0, 10}, Vec3(20, 20, 1), Color(1, 1, 1, 1));
  world->Frame(0.02f);
  EXPECT_GT(Pixel(kW / 2, kH / 2).r, 0.3f);
  wall.SetEnabled(false);
  world->Frame(0.02f);
  EXPECT_EQ(Pixel(kW / 2, kH / 2), Color(0, 0, 0, 1));
  EXPECT_EQ(renderer->Stats().Instances, 0);

  wall.SetEnabled(true);
  auto* env = world->FindObjectOfType<RenderSettings>();
  env->Fog = true;
  env->FogColor = Color(0, 1, 0, 1);
  env->FogStart = 1.0f;
  // The wall's near face is at 10 - 0.5 = 9.5, beyond the fog's end at 5, so its white must give
  // way entirely to the fog's green.
  env->FogEnd = 5.0f;
  world->Frame(0.02f);
  const Color fogged = Pixel(kW / 2, kH / 2);
  EXPECT_NEAR(fogged.g, 1.0f, 0.02f);
  EXPECT_LT(fogged.r, 0.02f);
}

TEST_F(RenderOffscreenTest, ScreenQuadsLieOnTopAndWorldQuadsRespectDepth) {
  Cube({0, 0, 10}, Vec3(6, 6, 0.2f), Color(0, 0, 0.2f, 1));
  world->CreateObject("Overlay").AddComponent<TestOverlay>();
  world->Frame(0.02f);
  EXPECT_EQ(Pixel(4, 4), Color(0, 1, 0, 1)) << "the screen quad at the bottom-left corner";
  const Vec3 front = camera->WorldToScreenPoint(Vec3(-0.5f, 0, 5));
  const Color c = Pixel(static_cast<int>(front.x), static_cast<int>(front.y));
  EXPECT_GT(c.r, 0.9f);
  EXPECT_GT(c.g, 0.9f) << "the yellow quad in front of the wall shows";
  const Vec3 behind = camera->WorldToScreenPoint(Vec3(-0.5f, 0.45f, 15));
  EXPECT_LT(Pixel(static_cast<int>(behind.x), static_cast<int>(behind.y)).r, 0.3f) << "the magenta quad behind it does not";
}

TEST_F(RenderOffscreenTest, NearerWorldLabelsDrawOverFartherOnesWhateverTheirOrder) {
  // Labels write no depth, so the order decides: the near one is listed first here.
  auto& nearQuad = world->CreateObject("Near").AddComponent<DepthQuad>();
  nearQuad.Z = 5.0f;
  nearQuad.Tint = Color(1, 1, 0, 1);
  auto& farQuad = world->CreateObject("Far").AddComponent<DepthQuad>();
  farQuad.Z = 8.0f;
  farQuad.Tint = Color(1, 0, 1, 1);
  world->Frame(0.02f);
  EXPECT_EQ(Pixel(kW / 2, kH / 2), Color(1, 1, 0, 1));
  // Now the quad listed first is the farther, 9 against 8, and the other must win. Simply
  // reversing the list would pass the check above and fail this one.
  nearQuad.Z = 9.0f;
  world->Frame(0.02f);
  EXPECT_EQ(Pixel(kW / 2, kH / 2), Color(1, 0, 1, 1));
}

TEST_F(RenderOffscreenTest, ShadowsFallFromTheFirstFrame) {
  auto floor = MeshBuilder::Plane("Floor", 40.0f, 1);
  GameObject& ground = world->CreateObject("Floor");
  ground.GetTransform().SetPosition(Vec3(0, -2, 10));
  ground.AddComponent<MeshFilter>().SetSharedMesh(floor.get());
  ground.AddComponent<MeshRenderer>().SetSharedMaterial(material.get());
  // The cube spans y -1.5 to -0.5 and z 7.5 to 8.5. At 45 degrees a point's shadow moves forward
  // by its height above the floor at -2, so the shadow covers z 8 (7.5 + 0.5) to 10 (8.5 + 1.5).
  // The sample at z 9.6 lies inside it, the one at x 2.5 well to the side.
  Cube({0, -1, 8}, Vec3(1), Color(1, 1, 1, 1));
  light->GetTransform().SetEulerAngles(Vec3(45, 0, 0));  // down and forward: the shadow falls beyond the cube
  light->ShadowStrength = 1.0f;
  camera->GetTransform().SetPosition(Vec3(0, 10, 12));
  camera->GetTransform().LookAt(Vec3(0, -2, 9));
  world->Frame(0.02f);
  const auto at = [&](Vec3 p) {
    const Vec3 s = camera->WorldToScreenPoint(p);
    return Pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  const Color shadowed = at({0, -2, 9.6f}), lit = at({2.5f, -2, 9.6f});
  EXPECT_LT(shadowed.r, lit.r - 0.2f) << "the cube's shadow lies on the floor behind it";
}

TEST_F(RenderOffscreenTest, QualityLevelAndRenderingIntervalApplyAtRunTime) {
  Cube({0, 0, 10}, Vec3(1), Color(1, 1, 1, 1));
  QualitySettings::SetQualityLevel(0);
  world->Frame(0.02f);
  EXPECT_EQ(renderer->Stats().ShadowDrawCalls, 0) << "the lowest level has no shadows";
  QualitySettings::SetQualityLevel(1);
  world->Frame(0.02f);
  EXPECT_GT(renderer->Stats().ShadowDrawCalls, 0);
  // Shadows need both the level and the light: at a level that draws them, the light alone can
  // turn them off.
  light->Shadows = LightShadows::None;
  world->Frame(0.02f);
  EXPECT_EQ(renderer->Stats().ShadowDrawCalls, 0);

  QualitySettings::SetRenderingInterval(2);
  std::vector<bool> drawn;
  for (int i = 0; i < 4; ++i) {
    world->Frame(0.02f);
    drawn.push_back(renderer->DrewThisFrame());
  }
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), true), 2);
  // Which frame of a pair is drawn is left open. With two drawn in all, this makes it one in the
  // first pair and one in the second.
  EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(RenderOffscreenTest, ScrollingTheTextureOffsetMovesTheTexture) {
  auto texture = std::make_shared<TextureData>("Halves", 2, 1);
  // Nearest keeps the two texels from blending, and the unlit material shows them at full
  // strength, as the 0.9 limits need.
  texture->Filter = TextureFilter::Nearest;
  texture->SetPixel(0, 0, Color(1, 0, 0, 1));
  texture->SetPixel(1, 0, Color(0, 0, 1, 1));
  material->MainTexture = Handle<TextureData>(texture.get());
  material->Lit = false;
  GameObject& quad = world->CreateObject("Quad");
  quad.GetTransform().SetPosition(Vec3(0, 0, 2));
  auto quadMesh = MeshBuilder::Quad("Quad", 4.0f);
  quad.AddComponent<MeshFilter>().SetSharedMesh(quadMesh.get());
  quad.AddComponent<MeshRenderer>().SetSharedMaterial(material.get());
  world->Frame(0.02f);
  const Color before = Pixel(kW / 4, kH / 2);
  EXPECT_GT(before.r, 0.9f);
  // The sample lies in the left half of the quad, where u is below 0.5 and reads the red texel.
  // Adding 0.5 moves it into the blue one: 0.4, say, becomes 0.9.
  material->TextureOffset.x += 0.5f;
  world->Frame(0.02f);
  const Color after = Pixel(kW / 4, kH / 2);
  EXPECT_GT(after.b, 0.9f);
  EXPECT_LT(after.r, 0.1f);
}

TEST_F(RenderOffscreenTest, ShaderWarmUpPreparesEveryVariantWithoutTouchingThePicture) {
  Cube({0, 0, 10}, Vec3(20, 20, 1), Color(1, 0, 0, 1));
  world->Frame(0.02f);
  const Color before = Pixel(kW / 2, kH / 2);
  const ShaderVariantCollection all("All");
  EXPECT_EQ(all.ShaderCount(), 7);
  EXPECT_EQ(all.WarmUp(), 7);
  // Read without a new frame: warming up must leave the finished picture alone. The frame after it
  // shows that drawing is unchanged too.
  EXPECT_EQ(Pixel(kW / 2, kH / 2), before);
  world->Frame(0.02f);
  EXPECT_EQ(Pixel(kW / 2, kH / 2), before);

  // Set up before WarmUp runs, to catch its error. Of the two names only Shadow is known, hence
  // the count of 1.
  LogCapture log;
  EXPECT_EQ(ShaderVariantCollection("Odd", {"Shadow", "Surface/Glass"}).WarmUp(), 1);
  EXPECT_TRUE(log.Contains("Shader variant Surface/Glass is not one the renderer draws with", LogLevel::Error));

  // WarmUp takes no world, so the 0 relies on it working for this newest one: the fixture's world
  // still exists here and has a renderer.
  World headless;  // no renderer: nothing to warm, nothing fails
  EXPECT_EQ(all.WarmUp(), 0);
}

}  // namespace
}  // namespace tb
