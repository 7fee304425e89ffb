/*
 * Checks who owns a material and which colour a renderer ends up drawing. A MeshRenderer draws a
 * shared material until GetMaterialInstance gives it a copy of its own; a colour override tints
 * the result without any copy. Later tests cover named texture offsets and the loading of
 * materials from JSON files. Materials are looked up by name in the static Assets store, so
 * loading must come before Find.
 */
#include "engine/Log.h"
#include "engine/World.h"
#include "render/MeshRenderer.h"
#include "render/RenderAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tb {
namespace {

// Registers one shared material before each test and empties the store afterwards, so that
// materials added by one test cannot be found by the next. The fixture also holds the material
// itself through a shared_ptr.
class RenderMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = std::make_shared<Material>("Shared", Color(0.2f, 0.4f, 0.6f, 1));
    Assets::Add(shared);
  }
  void TearDown() override { Assets::Clear(); }
  MeshRenderer& Renderer(const char* name) {
    auto& r = world.CreateObject(name).AddComponent<MeshRenderer>();
    // Every renderer made here points to the same material, so a change that leaks into it shows
    // up in the others.
    r.SetSharedMaterial(shared.get());
    return r;
  }
  World world;
  std::shared_ptr<Material> shared;
};

TEST_F(RenderMaterialTest, OwnInstanceIsMadeOnceAndChangesOnlyItsRenderer) {
  MeshRenderer& a = Renderer("A");
  MeshRenderer& b = Renderer("B");
  Material& own = a.GetMaterialInstance();
  EXPECT_NE(&own, shared.get());
  EXPECT_EQ(&a.GetMaterialInstance(), &own) << "the copy is made on first use only";
  own.Color = Color(1, 0, 0, 1);
  EXPECT_EQ(shared->Color, Color(0.2f, 0.4f, 0.6f, 1));
  EXPECT_EQ(b.DrawnColor(), shared->Color);
  EXPECT_EQ(a.DrawnColor(), Color(1, 0, 0, 1));
  // Once the instance exists, GetSharedMaterial returns it too, not the material that was set
  // before.
  EXPECT_EQ(a.GetSharedMaterial(), &own) << "the renderer draws its own copy";

  // Setting a shared material gives up the renderer's own copy, and the red colour goes with it.
  a.SetSharedMaterial(shared.get());
  EXPECT_FALSE(a.HasMaterialInstance());
  EXPECT_EQ(a.DrawnColor(), shared->Color);
}

TEST_F(RenderMaterialTest, CopiesOfAnObjectShareItsLookUntilTheyTakeTheirOwn) {
  MeshRenderer& original = Renderer("Marble");
  original.GetMaterialInstance().Color = Color(0, 1, 0, 1);
  GameObject& copy = world.Instantiate(original.GetGameObject());
  auto* copied = copy.GetComponent<MeshRenderer>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->DrawnColor(), Color(0, 1, 0, 1));
  // Up to here the clone drew with the original's green instance. Asking for its own instance
  // copies that one, so turning it blue must leave the original green.
  copied->GetMaterialInstance().Color = Color(0, 0, 1, 1);
  EXPECT_EQ(original.DrawnColor(), Color(0, 1, 0, 1)) << "the copy's own material is its own";

  // The original's copy outlives the original: the clone still draws with it.
  world.Destroy(original.GetGameObject());
  // A frame runs after Destroy so that the second clone is made once the original has had its
  // chance to go.
  world.Frame(0.02f);
  GameObject& second = world.Instantiate(copy);
  EXPECT_EQ(second.GetComponent<MeshRenderer>()->DrawnColor(), Color(0, 0, 1, 1));
}

TEST_F(RenderMaterialTest, ColourOverrideTintsWithoutCopyingAndRendererWithoutMaterialUsesDefault) {
  MeshRenderer& r = Renderer("Voxel");
  r.SetColorOverride(Color(0.5f, 1, 1, 0.5f));
  EXPECT_FALSE(r.HasMaterialInstance());
  // The override is multiplied in channel by channel: 0.2 * 0.5 = 0.1 for red and 1 * 0.5 = 0.5
  // for alpha, while green and blue are multiplied by 1.
  EXPECT_EQ(r.DrawnColor(), Color(0.1f, 0.4f, 0.6f, 0.5f));
  r.ClearColorOverride();
  EXPECT_EQ(r.DrawnColor(), shared->Color);

  auto& bare = world.CreateObject("Bare").AddComponent<MeshRenderer>();
  EXPECT_EQ(&bare.DrawnMaterial(), &Material::Default());
  // With no material set, the instance is copied from the default one, which all bare renderers
  // share and which must therefore keep its colour.
  bare.GetMaterialInstance().Color = Color(1, 1, 0, 1);
  EXPECT_NE(Material::Default().Color, Color(1, 1, 0, 1)) << "the default material is never changed";
}

TEST_F(RenderMaterialTest, NamedTextureOffsetsOfTheMainTextureAreItsOffset) {
  Material m("Line");
  m.SetTextureOffset("_MainTex", Vec2(0.25f, 0));
  EXPECT_EQ(m.TextureOffset, Vec2(0.25f, 0));
  // Changing the field directly shows up through the named getter, 0.25 + 1 = 1.25, so the two are
  // one value and not copies to be kept in step.
  m.TextureOffset.x += 1.0f;
  EXPECT_EQ(m.GetTextureOffset(Material::MainTextureProperty), Vec2(1.25f, 0));
  m.SetTextureOffset("_DetailTex", Vec2(3, 4));
  EXPECT_EQ(m.GetTextureOffset("_DetailTex"), Vec2(3, 4));
  EXPECT_EQ(m.TextureOffset, Vec2(1.25f, 0));
  // A name that was never set reads as a zero offset.
  EXPECT_EQ(m.GetTextureOffset("_Unknown"), Vec2(0, 0));
  const auto copy = m.Copy("LineCopy");
  EXPECT_EQ(copy->GetTextureOffset("_DetailTex"), Vec2(3, 4));
}

TEST_F(RenderMaterialTest, MaterialFilesLoadOrSayWhatIsWrong) {
  // The built-in textures must be registered before loading, since Glow.json refers to the texture
  // Soft by name.
  RenderAssets::RegisterBuiltins();
  const auto dir = std::filesystem::temp_directory_path() / ("tubular-materials-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir / "materials");
  // The temporary stream closes at the end of the statement, so each file is fully written before
  // LoadContent reads it.
  const auto write = [&](const char* name, const char* text) { std::ofstream(dir / "materials" / name) << text; };
  write("Glow.json", R"({"Color": "#FF8000", "MainTexture": "Soft", "Blend": "Additive", "Lit": false, "TextureScale": [2, 1]})");
  write("BadColor.json", R"({"Color": [1, 0]})");
  write("BadTexture.json", R"({"MainTexture": "NoSuchTexture"})");
  write("BadBlend.json", R"({"Blend": "Glass"})");
  write("NotJson.json", "{");

  // The capture has to exist before the load, or the messages checked below would be missed.
  LogCapture log;
  // The result counts the materials that loaded: one of five. A bad file is reported and skipped,
  // and does not stop the others.
  EXPECT_EQ(RenderAssets::LoadContent(dir), 1);
  const Material* glow = Material::Find("Glow");
  ASSERT_NE(glow, nullptr);
  // The hex pair 80 is 128, so green is 128 / 255; with no alpha in the text it becomes 1.
  EXPECT_EQ(glow->Color, Color(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
  EXPECT_EQ(glow->MainTexture.Get(), Assets::Find<TextureData>("Soft"));
  EXPECT_EQ(glow->Blend, BlendMode::Additive);
  EXPECT_FALSE(glow->Lit);
  EXPECT_EQ(glow->TextureScale, Vec2(2, 1));
  for (const char* bad : {"BadColor", "BadTexture", "BadBlend", "NotJson"}) EXPECT_EQ(Material::Find(bad), nullptr) << bad;
  // A message names the file, then the path of the field inside it, then what was expected there.
  EXPECT_TRUE(log.ContainsFragment("BadColor.json: /Color: expected a colour"));
  EXPECT_TRUE(log.ContainsFragment("BadTexture.json: /MainTexture: expected a known Texture name"));
  EXPECT_TRUE(log.ContainsFragment("BadBlend.json: /Blend: expected one of the names Opaque, Transparent, Additive"));
  EXPECT_TRUE(log.ContainsFragment("NotJson.json: not a JSON object"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tb
