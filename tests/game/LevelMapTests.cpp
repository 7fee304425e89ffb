// The level map: a small level's pieces land on the picture where the map says they are, in
// their colours, with the checker's problem marked at the piece it is about.

#include "GameTestSupport.h"

#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/TemplateLibrary.h"
#include "game/flow/LevelChecker.h"
#include "game/flow/LevelMap.h"
#include "render/RasterCanvas.h"
#include "render/RenderAssets.h"
#include "render/TextureFile.h"

#include <fstream>

namespace tb {
namespace {

namespace fs = std::filesystem;

// A straight track with a gate on the left wall, spikes on the right and a trigger that
// should wake rival riders but names none (the checker's problem).
constexpr const char* kLevel = R"({"template": "Map1", "root": {
  "components": [{"type": "LevelComponent", "Spline": "Track"}],
  "children": [
    {"name": "Track", "components": [{"type": "SplineComponent", "Points": [{"Position": [0, 0, 0]}, {"Position": [0, 0, 100]}]}]},
    {"name": "Piece", "onSpline": {"spline": "Track", "percent": 0.3, "angle": -40, "offset": 3}, "children": [
      {"name": "Gate", "tag": "Gate", "components": [
        {"type": "BoxCollider", "IsTrigger": true, "Size": [2, 3, 0.5]}, {"type": "GateComponent", "Text": "Piece/Gate/Label", "Addition": 2}],
       "children": [{"name": "Label", "components": [{"type": "TextLabel", "Text": "+2"}]}]}]},
    {"name": "Spikes", "tag": "Fail", "onSpline": {"spline": "Track", "percent": 0.6, "angle": 40, "offset": 3},
     "components": [{"type": "BoxCollider", "Size": [2, 0.5, 2]}]},
    {"name": "Wake", "tag": "LimitTrigger", "onSpline": {"spline": "Track", "percent": 0.8, "angle": 0, "offset": 0},
     "components": [{"type": "Rigidbody", "IsKinematic": true}, {"type": "BoxCollider", "IsTrigger": true, "Size": [10, 10, 1]},
                    {"type": "LimitsTriggerComponent", "activateAI": true}]}]}})";

// Writes the one small level into a temporary content folder before each test, so both tests start
// from the same file.
class LevelMapTest : public test::GameTest {
 protected:
  LevelMapTest() {
    test::RegisterGameContentTypes();
    RenderAssets::RegisterBuiltins();
    fs::create_directories(content / "levels");
    fs::create_directories(content / "templates");
    std::ofstream(content / "levels" / "Map1.json") << kLevel;
  }

  // Declared before content, which takes its path from it during construction.
  test::TempDir temp;
  fs::path content = temp.Path() / "content";
};

// Allows about 15 of the 255 steps in each channel, enough for rounding to bytes and slight
// blending. Alpha is not compared.
bool Near(Color a, Color b) { return std::abs(a.r - b.r) < 0.06f && std::abs(a.g - b.g) < 0.06f && std::abs(a.b - b.b) < 0.06f; }

// Compares the written picture with a layout worked out a second time from the same file: the
// layout says where a piece should be, and the picture says what colour is there.
TEST_F(LevelMapTest, PiecesAndProblemsAreDrawnWhereTheyLie) {
  const std::vector<ContentError> problems = LevelChecker::CheckContent(content);
  // The expected list of one shows that the rest of the level is in order, so the only mark on the
  // map belongs to the trigger.
  ASSERT_EQ(problems.size(), 1u) << "the trigger that wakes nobody";
  std::vector<fs::path> written;
  std::string error;
  ASSERT_TRUE(LevelMap::WriteAll(content, temp.Path() / "maps", problems, written, error)) << error;
  ASSERT_EQ(written, std::vector<fs::path>{temp.Path() / "maps" / "Map1.png"});
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(TextureFile::LoadPng(written[0], width, height, rgba));
  const auto pixel = [&](Vec2 p) {
    // PixelOf counts y from the bottom while the picture's rows run from the top, so the row is
    // turned over: in a picture 100 high, y = 0 reads row 99. Each pixel takes four bytes, and
    // fractions are cut off.
    const size_t i = (static_cast<size_t>(height - 1 - static_cast<int>(p.y)) * static_cast<size_t>(width) + static_cast<size_t>(p.x)) * 4;
    return Color(rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1.0f);
  };

  // The same level read again gives the layout of the picture.
  World world;
  TemplateLibrary& templates = world.Service<TemplateLibrary>();
  templates.LoadDirectories(ContentPaths::TemplateDirs(content), content);
  GameObject* level = templates.Find("Map1");
  ASSERT_NE(level, nullptr);
  std::optional<LevelMap> map = LevelMap::Read(*level, "Map1");
  ASSERT_TRUE(map);
  // Read is given no problems, so this one is added by hand, together with the object it is about,
  // to get its place on the map.
  map->AddProblem(problems[0].Message, level->GetTransform().Find("Wake") ? &level->GetTransform().Find("Wake")->GetGameObject() : nullptr);
  // Returns the first piece of the kind. A missing kind is recorded as a failure and an empty
  // piece returned, so the checks after it still run.
  const auto find = [&](LevelMap::Kind kind) {
    for (const LevelMap::Piece& p : map->Pieces) {
      if (p.Type == kind) return p;
    }
    ADD_FAILURE() << LevelMap::NameOf(kind) << " not on the map";
    return LevelMap::Piece{};
  };
  const LevelMap::Piece gate = find(LevelMap::Kind::GoodGate), spikes = find(LevelMap::Kind::Fail);
  // From and To run along the track, which is 100 long: 0.3 of it puts the middle of the gate at
  // 30. Low and High are angles, expected around -40 for the gate and 40 for the spikes.
  EXPECT_NEAR(0.5f * (gate.From + gate.To), 30.0f, 0.5f);
  EXPECT_NEAR(0.5f * (gate.Low + gate.High), -40.0f, 2.0f) << "on the left wall";
  EXPECT_NEAR(0.5f * (spikes.Low + spikes.High), 40.0f, 2.0f) << "on the right wall";
  EXPECT_EQ(find(LevelMap::Kind::Limit).Label, "wake riders");

  const Vec2 gateAt = map->PixelOf(Vec2(0.5f * (gate.From + gate.To), 0.5f * (gate.Low + gate.High)));
  EXPECT_TRUE(Near(pixel(gateAt), LevelMap::ColorOf(LevelMap::Kind::GoodGate))) << "at " << gateAt.x << ", " << gateAt.y;
  // The same distance along the track but 60 pixels further up must be clear of the gate; a gate
  // drawn across the full height would fail here.
  EXPECT_FALSE(Near(pixel(gateAt + Vec2(0.0f, 60.0f)), LevelMap::ColorOf(LevelMap::Kind::GoodGate))) << "the gate ends on its wall";
  // The problem is ringed at the trigger it is about (80 units along, at the centre line), its
  // numbered badge beside it.
  ASSERT_TRUE(map->Problems[0].Unrolled);
  // 0.8 of the 100 units.
  EXPECT_NEAR(map->Problems[0].Unrolled->x, 80.0f, 0.5f);
  const Vec2 spot = map->PixelOf(*map->Problems[0].Unrolled);
  // The offsets are in pixels and follow the size of the drawn marks: 7 to the right meets the
  // ring, and 22 to the left and 20 down meets the badge. If the marks are drawn differently,
  // these numbers have to change too.
  EXPECT_TRUE(Near(pixel(spot + Vec2(7.0f, 0.0f)), Color(0.75f, 0.0f, 0.0f, 1.0f))) << "the ring";
  EXPECT_TRUE(Near(pixel(spot + Vec2(-22.0f, -20.0f)), Color(1.0f, 0.80f, 0.0f, 1.0f))) << "the badge";
}

TEST_F(LevelMapTest, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
  // An ordinary file takes the path that the output folder would need, so the folder cannot be
  // created.
  std::ofstream(temp.Path() / "a-file") << "x";
  std::vector<fs::path> written;
  std::string error;
  EXPECT_FALSE(LevelMap::WriteAll(content, temp.Path() / "a-file", {}, written, error));
  EXPECT_NE(error.find("a-file"), std::string::npos) << error;
  // The list of written pictures stays empty, so a caller is not told of a file that does not
  // exist.
  EXPECT_TRUE(written.empty());
}

}  // namespace
}  // namespace tb
