// Still mesh renderers drawn as combined chunks: the draw calls they cost, and that the
// picture is the one drawn renderer by renderer, before and after a renderer changes.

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
#include "render/StaticBatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tb {
namespace {

constexpr int kW = 64, kH = 128;
constexpr int kSide = 20;        // a wall of 20 x 20 voxels facing the camera
constexpr float kVoxel = 0.25f;  // touching cubes
const Color kRed(1, 0.2f, 0.2f, 1), kBlue(0.2f, 0.3f, 1, 1);

class StaticBatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WindowConfig config;
    config.Width = kW;
    config.Height = kH;
    config.Offscreen = true;
    window = Window::Open(config);
  }
  static void TearDownTestSuite() { window.reset(); }
  void SetUp() override {
    ASSERT_NE(window, nullptr) << "SDL's offscreen video driver gave no OpenGL 3.3 core context";
    QualitySettings::Reset();
    cube = MeshBuilder::Cube("Voxel", kVoxel);
    material = std::make_shared<Material>("Voxels", Color(1, 1, 1, 1));
    world = std::make_unique<World>();
    world->GetScreen().Resize(kW, kH);
    renderer = &world->Service<Renderer>();
    ASSERT_TRUE(renderer->Ready());
    renderer->SetOutput(kW, kH, Rect{0, 0, kW, kH});
    GameObject& cam = world->CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    camera = &cam.AddComponent<Camera>();
    camera->Background = Color(0, 0, 0, 1);
    GameObject& sun = world->CreateObject("Sun");
    sun.GetTransform().SetEulerAngles(Vec3(30, 20, 0));
    sun.AddComponent<Light>().ShadowStrength = 1.0f;
    auto& env = world->CreateObject("Environment").AddComponent<RenderSettings>();
    env.AmbientSky = env.AmbientGround = Color(0.5f, 0.5f, 0.5f, 1);
  }
  void TearDown() override {
    world.reset();
    QualitySettings::Reset();
  }

  // The wall under one parent (or its left and right halves under two, which makes two
  // chunks), in a red and blue checker; every seventh voxel is mirrored (a negative scale),
  // which must look the same.
  void BuildWall(bool twoParents = false) {
    GameObject& parent = world->CreateObject("Creature");
    parent.GetTransform().SetPosition(Vec3(0, 0, 10));
    GameObject& right = twoParents ? world->CreateObject("Right half") : parent;
    right.GetTransform().SetPosition(Vec3(0, 0, 10));
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        GameObject& v = world->CreateObject("Voxel", x < kSide / 2 ? &parent.GetTransform() : &right.GetTransform());
        v.GetTransform().SetLocalPosition(Home(x, y));
        if ((x + y * kSide) % 7 == 0) v.GetTransform().SetLocalScale(Vec3(-1, 1, 1));
        v.AddComponent<MeshFilter>().SetSharedMesh(cube.get());
        auto& r = v.AddComponent<MeshRenderer>();
        r.SetSharedMaterial(material.get());
        r.SetColorOverride((x + y) % 2 == 0 ? kRed : kBlue);
        voxels.push_back(&r);
      }
    }
  }
  static Vec3 Home(int x, int y) {
    return {(static_cast<float>(x) - (kSide - 1) * 0.5f) * kVoxel, (static_cast<float>(y) - (kSide - 1) * 0.5f) * kVoxel, 0.0f};
  }
  MeshRenderer& At(int x, int y) { return *voxels[static_cast<size_t>(y * kSide + x)]; }

  // Enough frames for every still renderer to be combined.
  void Settle() {
    for (int i = 0; i <= StaticBatcher::kStillFrames; ++i) world->Frame(0.02f);
  }
  std::vector<uint8_t> Picture() {
    int w = 0, h = 0;
    return renderer->ReadPixels(w, h);
  }
  Color PixelAt(Vec3 worldPoint) {
    const Vec3 s = camera->WorldToScreenPoint(worldPoint);
    const std::vector<uint8_t> p = Picture();
    const size_t i = (static_cast<size_t>(s.y) * kW + static_cast<size_t>(s.x)) * 4;
    return {p[i] / 255.0f, p[i + 1] / 255.0f, p[i + 2] / 255.0f, 1.0f};
  }
  // Pixels whose colour differs by more than a rounding step.
  static int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])) > 3) {
          ++n;
          break;
        }
      }
    }
    return n;
  }
  // Which of red, green and blue is brightest.
  static int Dominant(Color c) { return c.r >= c.g && c.r >= c.b ? 0 : c.g >= c.b ? 1 : 2; }
  int MainDraws() const { return renderer->Stats().DrawCalls - renderer->Stats().ShadowDrawCalls; }

  static std::unique_ptr<Window> window;
  std::unique_ptr<World> world;
  Renderer* renderer = nullptr;
  Camera* camera = nullptr;
  std::shared_ptr<MeshData> cube;
  std::shared_ptr<Material> material;
  std::vector<MeshRenderer*> voxels;
};
std::unique_ptr<Window> StaticBatchTest::window;

TEST_F(StaticBatchTest, StillVoxelsDrawAsOneCombinedCallThatLooksTheSame) {
  BuildWall();
  world->Frame(0.02f);
  EXPECT_EQ(MainDraws(), 2) << "one instanced draw, and one for the mirrored cubes (their faces turn the other way)";
  EXPECT_EQ(renderer->Stats().ShadowDrawCalls, 1);
  const std::vector<uint8_t> oneByOne = Picture();

  Settle();
  const RenderStats& s = renderer->Stats();
  EXPECT_EQ(MainDraws(), 1) << "combined: still one draw";
  EXPECT_EQ(s.ShadowDrawCalls, 1);
  EXPECT_EQ(s.Instances, kSide * kSide);
  // 400 cubes have 2400 sides; the 2 x 19 x 20 pairs of touching sides are left out.
  EXPECT_EQ(s.Triangles, (kSide * kSide * 6 - 2 * 2 * (kSide - 1) * kSide) * 2);
  EXPECT_EQ(Differences(Picture(), oneByOne), 0) << "the combined wall looks as the wall drawn cube by cube";
}

TEST_F(StaticBatchTest, AChangedVoxelShowsAtOnceAndRejoinsWhenStillAgain) {
  struct Case {
    const char* Name;
    std::function<void(MeshRenderer&)> Change;
    bool Gone;       // the voxel's place shows the background afterwards
    Color Expected;  // otherwise the colour its place shows (red or blue channel dominating)
  };
  const std::shared_ptr<Material> green = std::make_shared<Material>("Green", Color(0.2f, 1, 0.2f, 1));
  const Case cases[] = {
      {"moved away", [](MeshRenderer& r) { r.GetTransform().SetLocalPosition(Vec3(0, 4, 0)); }, true, {}},
      {"deactivated", [](MeshRenderer& r) { r.GetGameObject().SetActive(false); }, true, {}},
      {"renderer disabled", [](MeshRenderer& r) { r.SetEnabled(false); }, true, {}},
      {"destroyed", [this](MeshRenderer& r) { world->Destroy(r.GetGameObject()); }, true, {}},
      {"destroyed between frames", [this](MeshRenderer& r) { world->DestroyImmediate(r.GetGameObject()); }, true, {}},
      {"recoloured", [](MeshRenderer& r) { r.SetColorOverride(kBlue); }, false, kBlue},
      {"new material", [&green](MeshRenderer& r) {
         r.ClearColorOverride();
         r.SetSharedMaterial(green.get());
       }, false, Color(0.2f, 1, 0.2f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    voxels.clear();
    BuildWall();
    Settle();
    MeshRenderer& centre = At(10, 10);  // red in the checker
    const Vec3 place = Vec3(0, 0, 10) + Home(10, 10);
    EXPECT_GT(PixelAt(place).r, 0.4f);

    c.Change(centre);
    world->Frame(0.02f);
    const Color now = PixelAt(place);
    if (c.Gone) {
      EXPECT_LT(now.r + now.g + now.b, 0.05f) << "the hole shows the black background";
    } else {
      EXPECT_EQ(Dominant(now), Dominant(c.Expected)) << "the place shows the voxel's new colour";
    }
    const Color neighbour = PixelAt(Vec3(0, 0, 10) + Home(11, 10));
    EXPECT_GT(neighbour.b, 0.4f) << "the rest of the wall is still drawn";

    Settle();
    const std::vector<uint8_t> settled = Picture();
    EXPECT_LE(MainDraws(), 2) << "the changed voxel is combined again (a second material makes a second chunk)";
    // The same frame drawn once more changes nothing: what is combined is what was shown.
    world->Frame(0.02f);
    EXPECT_EQ(Differences(Picture(), settled), 0);
    const Color later = PixelAt(place);
    EXPECT_EQ(later.r + later.g + later.b < 0.05f, c.Gone);
  }
}

TEST_F(StaticBatchTest, AVoxelHiddenAndShownAgainLooksAsBefore) {
  // Combined renderers are only watched for changes: each way of taking one out of the
  // picture and putting it back must show at once, and end as the wall it was.
  struct Case {
    const char* Name;
    std::function<void(MeshRenderer&)> Hide, Show;
  };
  GameObject* shelf = nullptr;  // an inactive object to park voxels under
  const Case cases[] = {
      {"renderer disabled", [](MeshRenderer& r) { r.SetEnabled(false); }, [](MeshRenderer& r) { r.SetEnabled(true); }},
      {"object deactivated", [](MeshRenderer& r) { r.GetGameObject().SetActive(false); },
       [](MeshRenderer& r) { r.GetGameObject().SetActive(true); }},
      {"parent deactivated", [](MeshRenderer& r) { r.GetTransform().Parent()->GetGameObject().SetActive(false); },
       [](MeshRenderer& r) { r.GetTransform().Parent()->GetGameObject().SetActive(true); }},
      {"re-parented under an inactive object", [&shelf](MeshRenderer& r) { r.GetTransform().SetParent(&shelf->GetTransform()); },
       [this](MeshRenderer& r) { r.GetTransform().SetParent(&world->Find("Creature")->GetTransform()); }},
      {"mesh filter's mesh taken away", [](MeshRenderer& r) { r.GetMeshFilter()->SetSharedMesh(nullptr); },
       [this](MeshRenderer& r) { r.GetMeshFilter()->SetSharedMesh(cube.get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    voxels.clear();
    BuildWall();
    shelf = &world->CreateObject("Shelf");
    shelf->GetTransform().SetPosition(Vec3(0, 0, 10));
    shelf->SetActive(false);
    Settle();
    const std::vector<uint8_t> before = Picture();
    MeshRenderer& centre = At(10, 10);
    const Vec3 place = Vec3(0, 0, 10) + Home(10, 10);
    ASSERT_GT(PixelAt(place).r, 0.4f);

    c.Hide(centre);
    world->Frame(0.02f);
    const Color hidden = PixelAt(place);
    EXPECT_LT(hidden.r + hidden.g + hidden.b, 0.05f) << "hidden at once";
    Settle();
    c.Show(centre);
    world->Frame(0.02f);
    EXPECT_GT(PixelAt(place).r, 0.4f) << "shown again at once";
    Settle();
    EXPECT_LE(MainDraws(), 2);
    EXPECT_EQ(Differences(Picture(), before), 0) << "the wall as it was";
  }
}

TEST_F(StaticBatchTest, ARendererAddedBesideCombinedOnesIsDrawnAtOnce) {
  BuildWall();
  Settle();
  const Vec3 above(0, 3.5f, 10);
  EXPECT_LT(PixelAt(above).r, 0.05f);
  GameObject& late = world->CreateObject("Late voxel");
  late.GetTransform().SetPosition(above);
  late.AddComponent<MeshFilter>().SetSharedMesh(cube.get());
  late.AddComponent<MeshRenderer>().SetSharedMaterial(material.get());
  world->Frame(0.02f);
  EXPECT_GT(PixelAt(above).r, 0.4f);
  EXPECT_GT(PixelAt(Vec3(0, 0, 10) + Home(10, 10)).r, 0.4f) << "the combined wall is still drawn";
  EXPECT_EQ(renderer->Stats().Instances, kSide * kSide + 1);
  EXPECT_EQ(MainDraws(), 2) << "the wall's chunk, and the new renderer on its own";
  // The parent of the whole wall moved: every voxel shows where it now is.
  world->Find("Creature")->GetTransform().SetPosition(Vec3(0, -3.5f, 10));
  world->Frame(0.02f);
  EXPECT_LT(PixelAt(Vec3(0, 0, 10) + Home(10, 19)).r + PixelAt(Vec3(0, 0, 10) + Home(10, 19)).b, 0.05f);
  EXPECT_GT(PixelAt(Vec3(0, -3.5f, 10) + Home(10, 10)).r, 0.4f);
  EXPECT_GT(PixelAt(above).r, 0.4f);
}

TEST_F(StaticBatchTest, MovedVoxelIsDrawnWhereItIsAndItsHoleOpens) {
  BuildWall();
  Settle();
  MeshRenderer& centre = At(10, 10);
  const Vec3 home = Vec3(0, 0, 10) + Home(10, 10), above = Vec3(0, 3.5f, 10);
  EXPECT_LT(PixelAt(above).r, 0.05f);
  centre.GetTransform().SetLocalPosition(Vec3(0, 3.5f, 0));
  world->Frame(0.02f);
  EXPECT_EQ(MainDraws(), 2) << "the combined wall, and the moved voxel on its own";
  EXPECT_EQ(renderer->Stats().Instances, kSide * kSide);
  EXPECT_GT(PixelAt(above).r, 0.4f) << "the voxel shows at its new place";
  EXPECT_LT(PixelAt(home).r, 0.05f) << "and not at the old one";
  // The sides of its four neighbours that touched it show again inside the hole.
  camera->GetTransform().SetPosition(Vec3(0.6f, 0.6f, 0));
  camera->GetTransform().LookAt(home);
  world->Frame(0.02f);
  const std::vector<uint8_t> beforeRejoin = Picture();
  Settle();
  EXPECT_EQ(MainDraws(), 1) << "still again: back in one combined draw";
  EXPECT_EQ(Differences(Picture(), beforeRejoin), 0) << "combined after the change, the wall looks as drawn cube by cube";
}

TEST_F(StaticBatchTest, SidesSharedAcrossChunksAreLeftOutUntilANeighbourLeaves) {
  // The picture of the wall with its centre voxel moved up, seen at an angle into the hole,
  // drawn cube by cube in a world of its own: what the combined chunks must show.
  const auto change = [this] {
    At(10, 10).GetTransform().SetLocalPosition(Vec3(0, 4, 0));
    camera->GetTransform().SetPosition(Vec3(0.45f, 0.3f, 8.4f));
    camera->GetTransform().LookAt(Vec3(0, 0, 10) + Home(10, 10));
  };
  BuildWall(true);
  change();
  world->Frame(0.02f);
  const std::vector<uint8_t> reference = Picture();
  TearDown();
  SetUp();
  voxels.clear();

  BuildWall(true);
  Settle();
  EXPECT_EQ(MainDraws(), 2) << "two halves, two chunks";
  EXPECT_EQ(renderer->Stats().Triangles, (kSide * kSide * 6 - 2 * 2 * (kSide - 1) * kSide) * 2)
      << "the sides where the halves touch are left out as well";
  change();
  world->Frame(0.02f);
  // Seen at a slant, a sample or two on the edges where left-out sides met may fall the other
  // way; a side that fails to show again is a hundred pixels.
  constexpr int kEdgeSamples = 8;
  EXPECT_LE(Differences(Picture(), reference), kEdgeSamples) << "the left half shows the side its moved neighbour uncovered";
  Settle();
  EXPECT_LE(Differences(Picture(), reference), kEdgeSamples) << "and so it does with the moved voxel combined again";
}

TEST_F(StaticBatchTest, BackToBackQuadsBothStayWhenCombined) {
  // Two quads at one place, facing opposite ways: open meshes, so neither side is hidden.
  auto quad = MeshBuilder::Quad("Card", 2.0f);
  for (float turn : {0.0f, 180.0f}) {
    GameObject& o = world->CreateObject("Card");
    o.GetTransform().SetPosition(Vec3(0, 0, 5));
    o.GetTransform().SetEulerAngles(Vec3(0, turn, 0));
    o.AddComponent<MeshFilter>().SetSharedMesh(quad.get());
    o.AddComponent<MeshRenderer>().SetSharedMaterial(material.get());
  }
  world->Frame(0.02f);
  const Color front = PixelAt(Vec3(0, 0, 5));
  Settle();
  EXPECT_EQ(MainDraws(), 1);
  EXPECT_EQ(renderer->Stats().Triangles, 4);
  EXPECT_EQ(PixelAt(Vec3(0, 0, 5)), front);
  EXPECT_GT(front.r, 0.2f);
}

}  // namespace
}  // namespace tb
