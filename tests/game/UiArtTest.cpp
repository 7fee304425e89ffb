// The screens' pictures: registered as placeholders that cost nothing (a headless run stops
// there), painted at their sizes by the runs that draw, once.

#include "engine/Asset.h"
#include "engine/TextureData.h"
#include "game/flow/UiArt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace tb {
namespace {

const std::map<std::string, std::pair<int, int>> kSizes = {
    {"UiButton", {512, 176}}, {"UiPanel", {512, 640}}, {"UiPill", {512, 128}}, {"UiHand", {256, 256}},
    {"UiStar", {256, 256}},   {"UiGlow", {256, 256}},  {"UiRetry", {128, 128}}, {"UiArrow", {128, 128}},
};

TEST(UiArtTest, RegisteredClearAndSmallThenPaintedAtTheirSizesOnce) {
  RegisterGameUiArt();
  ASSERT_FALSE(GameUiArtPainted()) << "nothing in this test program paints before this test";
  for (const auto& [name, size] : kSizes) {
    const TextureData* t = Assets::Find<TextureData>(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->Width() * t->Height(), 1) << name << " is a placeholder until painted";
  }

  PaintGameUiArt();
  EXPECT_TRUE(GameUiArtPainted());
  std::map<std::string, const TextureData*> painted;
  for (const auto& [name, size] : kSizes) {
    const TextureData* t = Assets::Find<TextureData>(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->Width(), size.first) << name;
    EXPECT_EQ(t->Height(), size.second) << name;
    EXPECT_EQ(t->Wrap, TextureWrap::Clamp) << name;
    painted[name] = t;
  }
  // A button: solid in the middle of its face, clear in its rounded corner.
  const TextureData& button = *painted["UiButton"];
  EXPECT_GT(button.GetPixel(256, 100).a, 0.99f);
  EXPECT_LT(button.GetPixel(0, 0).a, 0.01f);

  // Painting again changes nothing; a texture registered anew under a name is painted again,
  // and only that one.
  const uint64_t buttonVersion = button.Version();
  PaintGameUiArt();
  EXPECT_EQ(Assets::Find<TextureData>("UiButton"), &button);
  EXPECT_EQ(button.Version(), buttonVersion);
  Assets::Add<TextureData>(std::make_shared<TextureData>("UiStar", 256, 256, Color(0, 0, 0, 0)));
  EXPECT_FALSE(GameUiArtPainted());
  PaintGameUiArt();
  EXPECT_TRUE(GameUiArtPainted());
  EXPECT_EQ(Assets::Find<TextureData>("UiButton"), &button);
  EXPECT_GT(Assets::Find<TextureData>("UiStar")->GetPixel(128, 122).a, 0.99f) << "the star's middle is painted";
}

}  // namespace
}  // namespace tb
