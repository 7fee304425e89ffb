// The rider's number against a gate's number on screen: where they would overlap, the rider's
// rises clear of it, and it comes back once the gate is gone.

#include "SkateRiderRig.h"

#include "game/core/GateComponent.h"
#include "game/flow/LabelClearance.h"

namespace tb::test {
namespace {

TEST(LabelClearanceRise, OnlyOverlappingLabelsRiseAndJustClear) {
  struct Case {
    const char* name;
    Rect gate;
    float rise;
  };
  const Rect rider{100, 100, 50, 20};
  for (const Case c : {Case{"apart to the side", {200, 100, 50, 20}, 0.0f}, Case{"well above", {100, 200, 50, 20}, 0.0f},
                       Case{"over it", {110, 105, 40, 30}, 35.0f + 4.0f}, Case{"just under", {100, 85, 50, 20}, 5.0f + 4.0f},
                       Case{"within the margin", {100, 122, 50, 20}, 42.0f + 4.0f}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(LabelClearance::RiseToClear(rider, c.gate, 4.0f), c.rise, 1e-4f);
  }
}

class LabelClearanceTest : public SkateRiderTest {};

TEST_F(LabelClearanceTest, TheRidersNumberRisesOverAGatesAndComesBack) {
  SkateRiderRig::Options still;
  still.Playing = false;  // the rider waits, so his label's place stays put
  still.UseSkaterSize = true;  // a mode with a number
  SkateRiderRig& r = Build(still);
  r.label->SetText("16");
  r.label->FontSize = 1.0f;
  r.label->GetTransform().SetLocalPosition({0.0f, 2.75f, 0.0f});
  auto& clearance = W().CreateObject("Labels").AddComponent<LabelClearance>();
  Frames(2);
  const Vec3 rest = r.label->GetTransform().Position();

  // A gate just ahead, its number where the rider's is on screen.
  GameObject& gate = W().CreateObject("Gate");
  gate.AddComponent<GateComponent>();
  gate.GetTransform().SetPosition(rest + Vec3(0.0f, -0.2f, 3.0f));
  auto& gateLabel = W().CreateObject("Label", &gate.GetTransform()).AddComponent<TextLabel>();
  gateLabel.SetText("x2");
  const Camera& camera = *r.mainCamera;
  auto overlap = [&] {
    const auto a = LabelClearance::ScreenRectOf(*r.label, r.label->GetTransform().Position(), camera);
    const auto b = LabelClearance::ScreenRectOf(gateLabel, gateLabel.GetTransform().Position(), camera);
    return a && b && LabelClearance::RiseToClear(*a, *b, 0.0f) > 0.0f;
  };
  EXPECT_TRUE(overlap()) << "the case needs labels that meet";
  Seconds(0.5f);
  EXPECT_FALSE(overlap()) << "both numbers read";
  EXPECT_GT(r.label->GetTransform().Position().y, rest.y + 0.1f);

  W().Destroy(gate);
  Seconds(0.5f);
  EXPECT_NEAR(glm::length(r.label->GetTransform().Position() - rest), 0.0f, 0.02f) << "back on the rider";
  (void)clearance;
}

}  // namespace
}  // namespace tb::test
