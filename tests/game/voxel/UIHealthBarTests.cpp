// The health bar: hidden until the creature first announces its health, then the bar slides
// to the new fraction and the label counts down, never below zero.

#include "game/GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "engine/OwnerTimers.h"
#include "game/core/MessageBusStatic.h"
#include "game/voxel/UIHealthBar.h"
#include "render/ui/Image.h"
#include "render/ui/UIText.h"

namespace tb::test {
namespace {

class UIHealthBarTest : public GameTest {
 protected:
  UIHealthBarTest() {
    // Made inactive so that its references are set before its creation runs.
    GameObject& screen = world.CreateObject("HealthScreen");
    screen.SetActive(false);
    container = &world.CreateObject("HealthBar", &screen.GetTransform());
    bar = &world.CreateObject("Fill", &container->GetTransform()).AddComponent<Image>();
    label = &world.CreateObject("Text", &container->GetTransform()).AddComponent<UIText>();
    UIHealthBar& healthBar = screen.AddComponent<UIHealthBar>();
    component = &healthBar;
    healthBar.HealthBarContainer = Handle<GameObject>(container);
    healthBar.HealthProgressBar = Handle<Image>(bar);
    healthBar.HealthText = Handle<UIText>(label);
    screen.SetActive(true);
  }

  /// Sends the event from inside the next frame, as the creature does (from its timer).
  void Send(int maxHealth, int prevHealth, int health) {
    OwnerTimers::Start(sender, 0.0f, [=] { MessageBusStatic::Bus().Send(GameEvents::HealthChanged{maxHealth, prevHealth, health}); });
  }

  /// Runs frames for `seconds`, noting every label text shown.
  std::vector<std::string> Watch(float seconds) {
    std::vector<std::string> shown;
    const int frames = static_cast<int>(std::lround(seconds / runner.FrameTime()));
    for (int i = 0; i < frames; ++i) {
      runner.Frames(1);
      if (!label->GetText().empty() && (shown.empty() || shown.back() != label->GetText())) shown.push_back(label->GetText());
    }
    return shown;
  }

  World world;
  HeadlessRunner runner{world, 0.02f};
  GameObject& sender = world.CreateObject("Creature");
  UIHealthBar* component = nullptr;
  GameObject* container = nullptr;
  Image* bar = nullptr;
  UIText* label = nullptr;
};

TEST_F(UIHealthBarTest, HiddenUntilTheFirstAnnouncement) {
  EXPECT_FALSE(container->ActiveSelf());
  runner.Frames(5);
  EXPECT_FALSE(container->ActiveSelf());
  Send(100, 80, 80);  // the creature is activated
  const std::vector<std::string> shown = Watch(0.6f);
  EXPECT_TRUE(container->ActiveSelf());
  EXPECT_EQ(shown, (std::vector<std::string>{"80/100"}));
  EXPECT_FLOAT_EQ(bar->FillAmount, 0.8f);
}

TEST_F(UIHealthBarTest, AHitSlidesTheBarAndCountsTheLabelDown) {
  Send(100, 100, 100);
  Watch(0.6f);
  Send(100, 99, 90);
  std::vector<std::string> shown = Watch(0.1f);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "99/100") << "the slide starts from the health before the hit";
  const float early = bar->FillAmount;
  EXPECT_GT(early, 0.9f);
  EXPECT_LT(early, 1.0f);
  for (const std::string& text : Watch(0.5f)) shown.push_back(text);
  EXPECT_EQ(shown.back(), "90/100");
  EXPECT_GE(shown.size(), 3u) << "it counts through the numbers between";
  EXPECT_FLOAT_EQ(bar->FillAmount, 0.9f);
}

TEST_F(UIHealthBarTest, TheFinalBreakUpShowsAnEmptyBarAndZero) {
  Send(100, 20, 20);
  Watch(0.6f);
  Send(100, 20, -12);
  const std::vector<std::string> shown = Watch(0.6f);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "0/100");
  for (const std::string& text : shown) EXPECT_NE(text.front(), '-') << text;
  EXPECT_FLOAT_EQ(bar->FillAmount, 0.0f);
}

TEST_F(UIHealthBarTest, AGoneBarHearsNothingMore) {
  world.Destroy(*component);
  runner.Frames(1);
  Send(100, 50, 50);
  runner.Frames(30);
  EXPECT_FALSE(container->ActiveSelf());
  EXPECT_EQ(label->GetText(), "");
}

}  // namespace
}  // namespace tb::test
