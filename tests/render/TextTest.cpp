#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "render/Font.h"
#include "render/TextLabel.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

Font& Bold() {
  Font* f = Font::Get(Font::DefaultName);
  EXPECT_TRUE(f && f->Loaded());
  return *f;
}

/// Largest glyph coverage inside an atlas rectangle.
float MaxCoverage(const TextureData& atlas, const GlyphQuad& g) {
  float best = 0.0f;
  const int x0 = static_cast<int>(g.UvMin.x * static_cast<float>(atlas.Width()));
  const int x1 = static_cast<int>(g.UvMax.x * static_cast<float>(atlas.Width()));
  const int y0 = static_cast<int>(g.UvMin.y * static_cast<float>(atlas.Height()));
  const int y1 = static_cast<int>(g.UvMax.y * static_cast<float>(atlas.Height()));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) best = std::max(best, atlas.GetPixel(x, y).a);
  }
  return best;
}

TEST(FontTest, AtlasHoldsTheGlyphsTheGameShows) {
  for (const char* name : {"DejaVuSans-Bold", "DejaVuSans"}) {
    SCOPED_TRACE(name);
    Font* font = Font::Get(name);
    ASSERT_TRUE(font && font->Loaded());
    const std::string shown = "0123456789/Level ";
    for (char c : shown) EXPECT_TRUE(font->HasGlyph(static_cast<char32_t>(c))) << c;
    // Every inked character lands on inked atlas pixels (the atlas is not blank or shifted).
    const TextLayout layout = font->Layout("0123456789/Level", 40.0f);
    ASSERT_EQ(layout.Glyphs.size(), 16u);  // the space has no ink
    for (const GlyphQuad& g : layout.Glyphs) EXPECT_GT(MaxCoverage(*font->Atlas(), g), 0.9f);
    // Colour comes from the tint: the atlas is white, alpha is coverage.
    EXPECT_EQ(font->Atlas()->GetPixel(0, 0).r, 1.0f);
  }
}

TEST(FontTest, WidthGrowsWithTextAndScalesWithSize) {
  Font& font = Bold();
  const char* growing[] = {"1", "10", "100", "1000", "Level 1000"};
  float last = 0.0f;
  for (const char* text : growing) {
    const float w = font.Measure(text, 50.0f).x;
    EXPECT_GT(w, last) << text;
    last = w;
  }
  EXPECT_NEAR(font.Measure("Level 12", 100.0f).x, 2.0f * font.Measure("Level 12", 50.0f).x, 0.01f);
  // Trailing spaces do not widen a line; a second line adds one line height.
  EXPECT_FLOAT_EQ(font.Measure("12  ", 50.0f).x, font.Measure("12", 50.0f).x);
  const Vec2 one = font.Measure("80/100", 50.0f), two = font.Measure("80\n100", 50.0f);
  EXPECT_NEAR(two.y - one.y, font.LineHeight() * 50.0f, 1e-3f);
  EXPECT_LT(two.x, one.x);
  EXPECT_EQ(font.Measure("", 50.0f), Vec2(0.0f));
  // Kerned pairs sit closer, and are drawn where they were measured.
  const float av = font.Measure("AV", 50.0f).x, v = font.Measure("V", 50.0f).x;
  EXPECT_LT(av, font.Measure("A", 50.0f).x + v);
  const TextLayout pair = font.Layout("AV", 50.0f), single = font.Layout("V", 50.0f);
  EXPECT_NEAR(pair.Glyphs[1].Min.x - single.Glyphs[0].Min.x, av - v, 1e-3f);
}

TEST(FontTest, LinesAlignWithinTheWidestLine) {
  Font& font = Bold();
  struct Case {
    TextAlign Align;
    float Centre;  // where the short line's ink centre sits, as a fraction of the block width
  };
  for (const Case& c : {Case{TextAlign::Left, 0.1f}, Case{TextAlign::Center, 0.5f}, Case{TextAlign::Right, 0.9f}}) {
    SCOPED_TRACE(static_cast<int>(c.Align));
    const TextLayout l = font.Layout("8888\n8", 30.0f, c.Align);
    ASSERT_EQ(l.LineCount, 2);
    const GlyphQuad& shortLine = l.Glyphs.back();
    EXPECT_NEAR((shortLine.Min.x + shortLine.Max.x) * 0.5f / l.Size.x, c.Centre, 0.03f);
    EXPECT_LT(shortLine.Max.y, l.Glyphs.front().Min.y);  // the second line is below the first
  }
}

TEST(FontTest, WrapBreaksAtSpacesThenBetweenLetters) {
  Font& font = Bold();
  const float word = font.Measure("Level", 40.0f).x;
  const TextLayout words = font.Layout("Level Level Level", 40.0f, TextAlign::Left, word * 1.5f);
  EXPECT_EQ(words.LineCount, 3);
  EXPECT_LE(words.Size.x, word * 1.5f);
  EXPECT_EQ(words.Glyphs.size(), 15u);  // the spaces that broke the lines are not drawn
  // A word wider than the box still shows every letter, over several lines.
  const TextLayout longWord = font.Layout("0123456789", 40.0f, TextAlign::Left, font.Measure("000", 40.0f).x);
  EXPECT_GE(longWord.LineCount, 3);
  EXPECT_EQ(longWord.Glyphs.size(), 10u);
  // No room for even one letter: one letter a line, nothing lost, no endless loop.
  EXPECT_EQ(font.Layout("abc", 40.0f, TextAlign::Left, 1.0f).LineCount, 3);
}

TEST(FontTest, BrokenTextAndUnknownLettersStillLayOut) {
  Font& font = Bold();
  // Malformed UTF-8 and a letter outside the atlas draw as replacement marks, never crash.
  const std::string bad = std::string("ok") + "\xff" + "\xe2\x82" + "\xf0\x9f\x98\x80";
  const TextLayout l = font.Layout(bad, 20.0f);
  EXPECT_EQ(l.Glyphs.size(), 5u);
  EXPECT_EQ(font.Layout("\xc3\xa9t\xc3\xa9", 20.0f).Glyphs.size(), 3u);  // "été": Latin-1 is baked
}

TEST(FontTest, MissingFontLogsOnceAndLaysOutNothing) {
  LogCapture log;
  Log::SetEchoToConsole(false);
  Font* missing = Font::Get("NoSuchFontAnywhere");
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(missing->Loaded());
  EXPECT_EQ(missing->Atlas(), nullptr);
  EXPECT_TRUE(missing->Layout("Level 1", 40.0f).Glyphs.empty());
  EXPECT_EQ(Font::Get("NoSuchFontAnywhere"), missing);
  // A name that would leave the font folder is refused without touching the file system.
  EXPECT_FALSE(Font::Get("../../../etc/passwd")->Loaded());
  // A file that exists but is no font.
  EXPECT_FALSE(Font::Load("NotAFont", TUBULAR_TEST_DIR "/render/TextTest.cpp")->Loaded());
  Log::SetEchoToConsole(true);
  ASSERT_EQ(log.Lines().size(), 3u);
  for (const LogLine& line : log.Lines()) EXPECT_EQ(line.Level, LogLevel::Error);
  EXPECT_TRUE(log.ContainsFragment("NoSuchFontAnywhere"));
}

// ============================================================================================
// World labels
// ============================================================================================

struct LabelTest : testing::Test {
  World world;
  GameObject& cameraObject = world.CreateObject("Main Camera");
  Camera& camera = cameraObject.AddComponent<Camera>();
  GameObject& labelObject = world.CreateObject("Number");
  TextLabel& label = labelObject.AddComponent<TextLabel>();

  LabelTest() {
    cameraObject.SetTag("MainCamera");
    label.SetText("128");
  }
  std::vector<QuadBatch> Emit() {
    std::vector<QuadBatch> out;
    label.EmitQuads(out);
    return out;
  }
};

TEST_F(LabelTest, FacesTheMainCameraWhicheverWayItTurns) {
  labelObject.GetTransform().SetPositionAndRotation({1, 2, 10}, Euler(0, 170, 35));  // the rider's roll in the tube
  for (Vec3 euler : {Vec3(0, 0, 0), Vec3(25, 40, 0), Vec3(-10, 200, 15)}) {
    SCOPED_TRACE(testing::Message() << euler.x << "," << euler.y << "," << euler.z);
    cameraObject.GetTransform().SetRotation(Euler(euler));
    const Transform& ct = cameraObject.GetTransform();
    const std::vector<QuadBatch> batches = Emit();
    ASSERT_EQ(batches.size(), 1u);
    const QuadBatch& b = batches[0];
    EXPECT_EQ(b.Space, QuadSpace::World);
    EXPECT_TRUE(b.AlphaIsCoverage);
    EXPECT_EQ(b.Texture.Get(), Bold().Atlas());
    ASSERT_FALSE(b.Vertices.empty());
    // The last quad is a glyph itself (the outline is drawn first): its bottom edge runs along
    // the camera's right, its side along the camera's up.
    const size_t q = b.Vertices.size() - 4;
    const Vec3 along = glm::normalize(b.Vertices[q + 1].Position - b.Vertices[q].Position);
    const Vec3 side = glm::normalize(b.Vertices[q + 3].Position - b.Vertices[q].Position);
    EXPECT_GT(glm::dot(along, ct.Right()), 0.9999f);
    EXPECT_GT(glm::dot(side, ct.Up()), 0.9999f);
  }
}

TEST_F(LabelTest, CentresOnItsObjectAndKeepsTheOutlineBehind) {
  labelObject.GetTransform().SetPosition({0, 0, 10});
  const std::vector<QuadBatch> batches = Emit();
  ASSERT_EQ(batches.size(), 1u);
  const std::vector<QuadVertex>& v = batches[0].Vertices;
  const size_t glyphs = Bold().Layout("128", label.FontSize).Glyphs.size();
  ASSERT_EQ(v.size(), glyphs * 4 * 9);  // eight outline copies, then the glyphs
  Vec3 lo(1e9f), hi(-1e9f);
  for (size_t i = v.size() - glyphs * 4; i < v.size(); ++i) {
    lo = glm::min(lo, v[i].Position);
    hi = glm::max(hi, v[i].Position);
    EXPECT_EQ(v[i].Tint, label.Color);
  }
  EXPECT_NEAR((lo.x + hi.x) * 0.5f, 0.0f, 0.05f);
  EXPECT_NEAR((lo.y + hi.y) * 0.5f, 0.0f, 0.1f);
  EXPECT_EQ(v.front().Tint, label.EffectColor);
  EXPECT_GT(v.front().Position.z, v.back().Position.z);  // farther from the camera than the glyphs

  label.Effect = TextEffect::None;
  EXPECT_EQ(Emit()[0].Vertices.size(), glyphs * 4);
}

TEST_F(LabelTest, ChangedTextIsLaidOutAgainAndEmptyOrHiddenDrawsNothing) {
  const float before = label.CurrentLayout().Size.x;
  label.SetText("1024");
  EXPECT_GT(label.CurrentLayout().Size.x, before);
  label.SetText("");
  EXPECT_TRUE(Emit().empty());
  label.SetText("8");
  labelObject.SetActive(false);
  EXPECT_TRUE(Emit().empty());
}

TEST_F(LabelTest, AMissingFontDrawsNothingAndSaysSoOnce) {
  LogCapture log;
  Log::SetEchoToConsole(false);
  label.FontName = "NoSuchLabelFont";
  for (int i = 0; i < 3; ++i) {
    world.Frame(1.0f / 60.0f);
    EXPECT_TRUE(Emit().empty());
  }
  Log::SetEchoToConsole(true);
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace tb
