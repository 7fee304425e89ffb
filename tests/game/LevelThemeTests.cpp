// A level's theme: loaded from the level file, it puts its sky, fog, sun and ambient light on
// the scene and its colours on the level's own tube surfaces only; a bad value is a content
// error with its file and path, and at run time leaves that part of the look as the scene has it.

#include "GameTestSupport.h"

#include "engine/Camera.h"
#include "engine/SceneFile.h"
#include "game/core/LevelTheme.h"
#include "game/flow/LevelChecker.h"
#include "render/Light.h"
#include "render/MeshRenderer.h"
#include "render/RenderAssets.h"
#include "render/RenderSettings.h"

#include <algorithm>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Sky, fog, sun and the scene's camera as the game scene has them, and a level with a theme
// over a wall, a stripe and a gate.
std::string SceneWithTheme(const std::string& theme) {
  // The theme text is spliced in right after the type and its comma, so it must be a non-empty
  // list of JSON members without outer braces. The scene sets a light blue background and fog from
  // 12 to 90 and gives no sky, so what the theme changed can be told from what the scene already
  // had.
  return R"({"name": "Themed", "objects": [
    {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "Background": "#8FD3F4"}]},
    {"name": "Environment", "components": [{"type": "RenderSettings", "Fog": true, "FogColor": "#8FD3F4", "FogStart": 12, "FogEnd": 90}],
     "children": [{"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]}]},
    {"name": "Level", "components": [{"type": "LevelTheme", )" +
         theme + R"(}],
     "children": [
      {"name": "Wall", "components": [{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ThemeWall"}]},
      {"name": "Stripe", "components": [{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ThemeStripe"}]},
      {"name": "Gate", "components": [{"type": "MeshFilter", "Mesh": "Cube"}, {"type": "MeshRenderer", "Material": "ThemeGate"}]}]}]})";
}

// The tests read their expected numbers off these values: #FFA060 is 255, 160, 96. One test also
// searches this text for the fog's End entry character by character, so a change of spacing or
// value there must be made in both places.
constexpr const char* kTheme = R"(
    "Tube": {"Color": "#204060", "RingColor": "#FF8000", "RingWidth": 0.5, "StripeColor": "#00FF00",
             "Walls": ["ThemeWall"], "Stripes": ["ThemeStripe"]},
    "Sky": {"Top": "#000080", "Horizon": "#FFC080"},
    "Fog": {"Color": "#FFA060", "Start": 8, "End": 60},
    "Light": {"Rotation": [30, 60, 0], "Color": "#FFD0A0", "Intensity": 1.2},
    "Ambient": {"Sky": "#808080", "Ground": "#202020", "Intensity": 0.9})";

// The margin is one and a half steps of an 8-bit channel, so a colour rounded to a whole step
// still passes: 0.5 is 127.5 steps and may come back as 127 or 128. Alpha is not compared.
void ExpectColor(Color got, Color want) {
  EXPECT_NEAR(got.r, want.r, 1.5f / 255.0f);
  EXPECT_NEAR(got.g, want.g, 1.5f / 255.0f);
  EXPECT_NEAR(got.b, want.b, 1.5f / 255.0f);
}

class LevelThemeTest : public test::GameTest {
 protected:
  LevelThemeTest() {
    test::RegisterGameContentTypes();
    RenderAssets::RegisterBuiltins();
    // The materials must exist before a scene or level names them. The three share one authored
    // colour, so a theme that wrote to a shared material would show as a change from it.
    for (const char* name : {"ThemeWall", "ThemeStripe", "ThemeGate"}) Assets::Add(std::make_shared<Material>(name, kAuthored));
  }

  // Each step of this lookup is dereferenced unchecked, so call it only after a load has been
  // asserted and with the name of a direct part of Level.
  MeshRenderer& Renderer(const char* name) { return *world.Find("Level")->GetTransform().Find(name)->GetGameObject().GetComponent<MeshRenderer>(); }

  static constexpr Color kAuthored{0.5f, 0.5f, 0.5f, 1.0f};
  World world;
};

TEST_F(LevelThemeTest, TheThemeLightsTheSceneAndColoursOnlyTheLevelsTubeSurfaces) {
  const SceneFileResult r = SceneFile::LoadText(world, "Themed.json", SceneWithTheme(kTheme));
  ASSERT_TRUE(r.Loaded);
  // The streamed message is evaluated only when the assertion fails, so front() is never called on
  // an empty list.
  ASSERT_TRUE(r.Errors.empty()) << r.Errors.front().ToString();

  const RenderSettings& env = *world.FindObjectOfType<RenderSettings>();
  EXPECT_TRUE(env.Fog);
  ExpectColor(env.FogColor, Color(1.0f, 160 / 255.0f, 96 / 255.0f, 1));
  EXPECT_EQ(env.FogStart, 8.0f);
  EXPECT_EQ(env.FogEnd, 60.0f);
  EXPECT_TRUE(env.Sky);
  ExpectColor(env.SkyTop, Color(0, 0, 128 / 255.0f, 1));
  ExpectColor(env.AmbientGround, Color(32 / 255.0f, 32 / 255.0f, 32 / 255.0f, 1));
  EXPECT_FLOAT_EQ(env.AmbientIntensity, 0.9f);
  const Light& sun = *world.FindObjectOfType<Light>();
  EXPECT_FLOAT_EQ(sun.Intensity, 1.2f);
  // The expected direction is the +z axis turned by the theme's rotation. Comparing directions by
  // their dot product, 1 when they agree, avoids comparing Euler angles, where different triples
  // can mean the same rotation.
  const Vec3 along = Euler(Vec3(30, 60, 0)) * Vec3(0, 0, 1);
  EXPECT_NEAR(glm::dot(sun.Direction(), along), 1.0f, 1e-4f);
  // The background comes from the sky's horizon colour, #FFC080 or 255, 192, 128, in place of the
  // blue that the scene gave its camera.
  ExpectColor(world.FindObjectOfType<Camera>()->Background, Color(1.0f, 192 / 255.0f, 128 / 255.0f, 1));

  // The wall draws rings: the ring colour over the first half of each period, the wall's after.
  MeshRenderer& wall = Renderer("Wall");
  ASSERT_TRUE(wall.HasMaterialInstance());
  const TextureData* rings = wall.DrawnMaterial().MainTexture.Get();
  ASSERT_NE(rings, nullptr);
  // With a RingWidth of 0.5 the colour changes halfway through the period. The samples at 0.25 and
  // 0.75 sit in the middle of each half, so rounding at the edge can't reach them.
  ExpectColor(rings->GetPixelAt(0.5f, 0.25f), Color(1.0f, 128 / 255.0f, 0, 1));
  ExpectColor(rings->GetPixelAt(0.5f, 0.75f), Color(32 / 255.0f, 64 / 255.0f, 96 / 255.0f, 1));
  ExpectColor(Renderer("Stripe").DrawnMaterial().Color, Color(0, 1, 0, 1));
  // The gate hangs under the same Level object as the wall, but its material is in neither Walls
  // nor Stripes. The lists decide what is coloured, not the place in the hierarchy.
  EXPECT_FALSE(Renderer("Gate").HasMaterialInstance()) << "a gate is no part of the tube";
  ExpectColor(Material::Find("ThemeWall")->Color, kAuthored);
  EXPECT_EQ(Material::Find("ThemeWall")->MainTexture.Get(), nullptr) << "the shared material stays as authored";
}

TEST_F(LevelThemeTest, ABadPartIsLoggedAndKeepsTheScenesLookWhileTheRestApplies) {
  std::string theme = kTheme;
  // The 9 is the length of the text being replaced. If kTheme no longer held that text, find would
  // return npos and replace would throw. The new End of 4 lies before the Start of 8, which makes
  // only the fog bad.
  theme.replace(theme.find(R"("End": 60)"), 9, R"("End": 4)");
  const SceneFileResult r = SceneFile::LoadText(world, "Themed.json", SceneWithTheme(theme));
  ASSERT_TRUE(r.Loaded);
  EXPECT_TRUE(log.Contains("LevelTheme on Level: Fog.End: expected a distance beyond Fog.Start (8), got 4; that part keeps the scene's own look",
                           LogLevel::Error));
  const RenderSettings& env = *world.FindObjectOfType<RenderSettings>();
  EXPECT_EQ(env.FogEnd, 90.0f);
  // The sky block of this theme is sound, yet it is expected not to apply: the bad fog holds it
  // back too. What stands or falls together is thus larger than one block of the theme.
  EXPECT_FALSE(env.Sky);
  EXPECT_TRUE(Renderer("Wall").HasMaterialInstance()) << "the tube's colours are a part of their own";
}

TEST_F(LevelThemeTest, BadThemeFieldsAreContentErrorsWithTheirPath) {
  test::TempDir temp;
  const fs::path dir = temp.Path() / "content";
  fs::create_directories(dir / "levels");
  // Each call overwrites the same level file. The stream is a temporary that closes at the end of
  // its statement, so the text is fully written before the checker reads the folder.
  const auto problems = [&](const std::string& theme) {
    std::ofstream(dir / "levels" / "Themed.json")
        << R"({"template": "Themed", "root": {"components": [{"type": "LevelTheme", )" << theme << "}]}}";
    std::vector<std::string> out;
    for (const ContentError& e : LevelChecker::CheckContent(dir)) out.push_back(e.ToString());
    return out;
  };
  // The index is 0 because the theme is the first and only component on the template's root.
  const std::string at = "content/levels/Themed.json: root.components[0].";
  struct Case {
    std::string Theme, Expected;
  };
  // Each theme breaks one rule, and Expected is only the start of the line. Where it stops after
  // the path and colon, the wording that follows is left open and only the place of the error is
  // fixed.
  const std::vector<Case> cases = {
      {R"("Fog": {"Start": 30, "End": 20})", at + "Fog.End: LevelTheme.Fog.End: expected a distance beyond Fog.Start (30), got 20"},
      {R"("Fog": {"Start": -5})", at + "Fog.Start: LevelTheme.Fog.Start: expected a distance of 0 or more, got -5"},
      {R"("Fog": {"End": "far"})", at + "Fog.End: expected a number"},
      {R"("Tube": {"RingWidth": 1.5})", at + "Tube.RingWidth: LevelTheme.Tube.RingWidth: expected a share from 0 to 1, got 1.5"},
      {R"("Tube": {"Walls": ["NoSuchMaterial"]})", at + "Tube.Walls[0]: "},
      {R"("Light": {"Intensity": -1})", at + "Light.Intensity: LevelTheme.Light.Intensity: expected 0 to 8, got -1"},
      {R"("Sky": {"Top": "blue"})", at + "Sky.Top: "},
      {R"("Haze": 3)", at + "Haze: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Theme);
    const std::vector<std::string> found = problems(c.Theme);
    // Calling rfind with position 0 can match only at the start, so this is a starts-with test.
    // Other problems may be listed as well, as one matching line is enough.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& p) { return p.rfind(c.Expected, 0) == 0; }))
        << "expected a line starting with\n  " << c.Expected << "\ngot:\n  " << testing::PrintToString(found);
  }
  // Here the whole list must be empty, so a complaint about any part of the file fails. The folder
  // holds no materials, so the names in Walls and Stripes rest on those the constructor
  // registered.
  EXPECT_EQ(problems(kTheme), std::vector<std::string>{}) << "a sound theme";
}

}  // namespace
}  // namespace tb
