// The gate's label: shown from its value on the first frame unless the author keeps his own.

#include "GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "game/core/GateComponent.h"
#include "render/TextLabel.h"

namespace tb::test {
namespace {

// One row of the table: the gate's value, whether its label is to be left alone, and the text
// expected after one frame.
struct GateLabelCase {
  int Addition;
  bool DoNotUpdateText;
  const char* Shown;
};

class GateLabelTest : public GameTest, public ::testing::WithParamInterface<GateLabelCase> {};

TEST_P(GateLabelTest, FirstFrameShowsTheSignedValueUnlessTheLabelIsKept) {
  const GateLabelCase c = GetParam();
  World world;
  GameObject& gate = world.CreateObject("Gate");
  GameObject& labelObject = world.CreateObject("Label", &gate.GetTransform());
  TextLabel& label = labelObject.AddComponent<TextLabel>();
  label.SetText("authored");
  GateComponent& component = gate.AddComponent<GateComponent>();
  // The fields can be set after AddComponent because the label is not written until the first
  // frame.
  component.Text = &label;
  component.Addition = c.Addition;
  component.DoNotUpdateText = c.DoNotUpdateText;

  EXPECT_EQ(label.GetText(), "authored") << "nothing is shown before the first frame";
  HeadlessRunner(world).Frames(1);
  EXPECT_EQ(label.GetText(), c.Shown);
}

// Positive values gain a plus sign, while zero is shown bare. The two kept labels use a positive
// and a negative value, so the flag is seen to win over either sign.
INSTANTIATE_TEST_SUITE_P(Values, GateLabelTest,
                         ::testing::Values(GateLabelCase{7, false, "+7"}, GateLabelCase{-4, false, "-4"},
                                           GateLabelCase{0, false, "0"}, GateLabelCase{10, true, "authored"},
                                           GateLabelCase{-4, true, "authored"}));

}  // namespace
}  // namespace tb::test
