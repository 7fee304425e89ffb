// The rider's number and his looks: the size rule, the 2048 steps through gates, absorbing in
// the size mode, the board of the board-only mode, and the colour tables.

#include "SkateRiderRig.h"

#include "game/core/GateComponent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tb::test {
namespace {

class SkateNumberTest : public SkateRiderTest {
 protected:
  /// A gate of `addition` inside its own piece, far ahead of the rider.
  BoxCollider& Gate(int addition) {
    // The gate hangs under a parent of its own, so a test can hold a handle to that parent and see
    // whether passing the gate removes the whole piece.
    Transform& piece = W().CreateObject("GatePiece").GetTransform();
    BoxCollider& c = Volume("Gate", "Gate", Vec3(0.0f, 0.0f, 500.0f), Vec3(2.0f), &piece);
    c.GetGameObject().AddComponent<GateComponent>().Addition = addition;
    return c;
  }

  /// What the frames of `seconds` showed: the labels in order, the rider's largest uniform
  /// scale, the board's largest x scale and every z scale of the board.
  struct Watch {
    std::vector<std::string> Labels;
    float RiderPeak = 0.0f;
    float BoardPeakX = 0.0f;
    std::vector<float> BoardZ;
    // Needs at least one recorded frame: with BoardZ empty, max_element returns end(), which must
    // not be dereferenced.
    float BoardPeakZ() const { return *std::max_element(BoardZ.begin(), BoardZ.end()); }
    bool BoardShowed(float z) const {
      return std::any_of(BoardZ.begin(), BoardZ.end(), [z](float v) { return std::fabs(v - z) < 1e-5f; });
    }
  };
  Watch WatchFor(float seconds) {
    Watch w;
    // Rounded, not truncated, so a quotient that lands just under a whole number does not lose its
    // last frame.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) {
      Frames(1);
      // A label is noted only when it differs from the last one noted, so a text held over several
      // frames counts once. The first entry is the text after the first frame, not the one shown
      // before the watch began.
      if (w.Labels.empty() || w.Labels.back() != rig->label->GetText()) w.Labels.push_back(rig->label->GetText());
      w.RiderPeak = std::max(w.RiderPeak, rig->rider->GetTransform().LocalScale().x);
      w.BoardPeakX = std::max(w.BoardPeakX, rig->board->LocalScale().x);
      w.BoardZ.push_back(rig->board->LocalScale().z);
    }
    return w;
  }
  float RiderScale() const { return rig->rider->GetTransform().LocalScale().x; }
};

// Equal steps of the number multiply the size by an equal factor: 0 to 1000 gives 1.36964 /
// 0.776646 = 1.7635, and 1000 to 2000 gives 2.41541 / 1.36964 = 1.7635 again.
TEST(SkateSizeRule, GrowsExponentiallyFromNumberToScale) {
  struct Case {
    int number;
    float size;
  };
  for (const Case c : {Case{0, 0.776646f}, Case{100, 0.82198f}, Case{140, 0.84084f}, Case{1000, 1.36964f}, Case{2000, 2.41541f}}) {
    EXPECT_NEAR(SkateTubeController::CalculateSizeFromNumber(c.number), c.size, 1e-4f) << c.number;
  }
}

// In this mode the number is an exponent and the label shows two to that power: 0 reads "1", 3
// reads "8" and 4 reads "16".
TEST_F(SkateNumberTest, A2048GateDoublesTheShownNumberWithOvershootAndNewColours) {
  Build({.Use2048 = true});
  EXPECT_EQ(rig->label->GetText(), "1");
  Player().Handle2048(1, false);
  EXPECT_EQ(rig->label->GetText(), "2") << "from exponent 0 the label shows 2 at once";
  Player().Handle2048(1, false);
  Player().Handle2048(1, false);
  // Lets the counting and scaling of the three steps run out, so that the watch below sees the
  // gate's step alone.
  Seconds(1.0f);
  ASSERT_EQ(Player().GetNumber(), 3);
  ASSERT_EQ(rig->label->GetText(), "8");

  BoxCollider& gate = Gate(5);  // any positive value is one step
  const Handle<GameObject> piece(&gate.GetTransform().Parent()->GetGameObject());
  Player().OnTriggerEnter(gate);
  EXPECT_EQ(Player().GetNumber(), 4);
  // No frame runs between the two entries, so the gate has to be marked as used within the first
  // call.
  Player().OnTriggerEnter(gate);
  EXPECT_EQ(Player().GetNumber(), 4) << "a gate acts once";
  const Watch w = WatchFor(0.5f);
  ASSERT_GE(w.Labels.size(), 3u) << "the label counts up, it does not jump";
  EXPECT_EQ(w.Labels.back(), "16");
  // WatchFor has already merged equal neighbours, so this fails only if the label ever counts
  // backwards.
  for (size_t i = 1; i < w.Labels.size(); ++i) EXPECT_LT(std::stoi(w.Labels[i - 1]), std::stoi(w.Labels[i]));
  // One 1.2 is the overshoot and the other the size the rider settles at, which gives a peak of
  // 1.44. The board does the same on its way to 2.0, with a peak of 2.4.
  EXPECT_NEAR(w.RiderPeak, 1.2f * 1.2f, 1e-4f);
  EXPECT_NEAR(RiderScale(), 1.2f, 1e-6f);
  EXPECT_NEAR(w.BoardPeakZ(), 1.2f * 2.0f, 1e-4f);
  EXPECT_NEAR(rig->board->LocalScale().z, 2.0f, 1e-6f);
  EXPECT_EQ(SkateRiderRig::MaterialOf(rig->bodyMesh), "Player4");
  EXPECT_EQ(SkateRiderRig::MaterialOf(rig->numberMesh), "Number4");
  EXPECT_EQ(SkateRiderRig::MaterialOf(rig->deck), "Skate4");
  EXPECT_FALSE(piece) << "the whole piece is gone";
}

TEST_F(SkateNumberTest, A2048StepBelowZeroStaysAtZeroOrFailsTheRider) {
  struct Case {
    int amount;
    bool failIfZero;
    bool fails;
  };
  for (const Case c : {Case{-1, false, false}, Case{-10, false, false}, Case{-1, true, true}}) {
    SCOPED_TRACE(c.amount);
    SCOPED_TRACE(c.failIfZero);
    Build({.Use2048 = true});
    Seconds(0.5f);
    // Moved off its resting size of 0.8 so that the sizing has a visible way to go. Left at 0.8,
    // the rider would pass the checks below even if no sizes were applied.
    rig->rider->GetTransform().SetLocalScale(Vec3(1.0f));
    Player().Handle2048(c.amount, c.failIfZero);
    EXPECT_EQ(Player().HasFailed(), c.fails);
    EXPECT_EQ(rig->label->GetText(), "1");
    if (c.fails) continue;
    EXPECT_EQ(Player().GetNumber(), 0);
    // The sizes are applied again, easing in towards PlayerSizes[0] without overshoot.
    Seconds(0.1f);
    // 0.9 is the midpoint between 1.0 and 0.8. An even pace would be there by now, while an
    // ease-in is still above it.
    EXPECT_GT(RiderScale(), 0.9f) << "half-way through an ease-in, most of the way is still ahead";
    Seconds(0.2f);
    EXPECT_NEAR(RiderScale(), 0.8f, 1e-6f);
  }
}

// Here the number is shown as it is, not as a power of two, and the scale comes from
// CalculateSizeFromNumber: 100 gives 0.82198 and 140 gives 0.84084.
TEST_F(SkateNumberTest, SizeModeAbsorbsANumberAndScalesByTheRule) {
  Build({.UseSkaterSize = true});
  EXPECT_EQ(Player().GetNumber(), 100);
  EXPECT_NEAR(RiderScale(), 0.82198f, 1e-4f);
  EXPECT_EQ(rig->label->GetText(), "100");

  Player().GrowPlayer(40, true);
  EXPECT_EQ(Player().GetNumber(), 140);
  const Watch w = WatchFor(0.4f);
  EXPECT_NEAR(RiderScale(), 0.84084f, 1e-4f);
  // An overshoot by a fifth, as in the 2048 mode, would have peaked near 1.009.
  EXPECT_NEAR(w.RiderPeak, 0.84084f, 1e-4f) << "no overshoot in the size mode";
  ASSERT_GE(w.Labels.size(), 2u);
  EXPECT_EQ(w.Labels.back(), "140");
  EXPECT_EQ(SkateRiderRig::MaterialOf(rig->bodyMesh), "") << "the size mode keeps the colours";
}

TEST_F(SkateNumberTest, GatesOutsideThe2048ModeOnlyChangeTheBoard) {
  struct Case {
    bool sizeMode;
    int addition;
    float startZ;
    float finalZ;
  };
  // 0.3 of length per unit; a board that would end below 0.1 comes back at 0.2.
  for (const Case c : {Case{false, -10, 2.0f, 0.2f}, Case{true, 2, 1.0f, 1.6f}, Case{false, -3, 1.0f, 0.2f}}) {
    SCOPED_TRACE(c.addition);
    Build({.UseSkaterSize = c.sizeMode});
    rig->board->SetLocalScale({1.0f, 1.0f, c.startZ});
    const int number = Player().GetNumber();
    Player().OnTriggerEnter(Gate(c.addition));
    const Watch w = WatchFor(0.6f);
    // The peak over time cannot be used for z: a board that shrinks from 2.0 to 0.2 overshoots at
    // 0.24, far below where it started. The x scale starts and ends at 1, so its peak does show
    // the bounce.
    EXPECT_TRUE(w.BoardShowed(1.2f * c.finalZ)) << "the bounce overshoots by a fifth";
    EXPECT_NEAR(w.BoardPeakX, 1.2f, 1e-5f);
    EXPECT_NEAR(rig->board->LocalScale().z, c.finalZ, 1e-6f);
    EXPECT_NEAR(rig->board->LocalScale().x, 1.0f, 1e-6f) << "all three axes settle back";
    EXPECT_EQ(Player().GetNumber(), number);
  }
}

TEST_F(SkateNumberTest, TheBoardOnlyModeHidesTheNumber) {
  Build();
  EXPECT_FALSE(rig->label->GetGameObject().ActiveSelf());
}

TEST_F(SkateNumberTest, ColoursComeFromTheTablesWithTheIndexClamped) {
  Build();
  struct Case {
    int nr;
    int index;
  };
  // The rig's tables run from index 0 to 4, so -3 takes the first entry and 99 the last.
  for (const Case c : {Case{-3, 0}, Case{99, 4}, Case{2, 2}}) {
    SCOPED_TRACE(c.nr);
    Player().SetPlayerColor(c.nr);
    const std::string i = std::to_string(c.index);
    EXPECT_EQ(SkateRiderRig::MaterialOf(rig->bodyMesh), "Player" + i);
    EXPECT_EQ(SkateRiderRig::MaterialOf(rig->ragBodyMesh), "Player" + i);
    EXPECT_EQ(SkateRiderRig::MaterialOf(rig->numberMesh), "Number" + i);
    for (const MeshRenderer* r : {rig->deck, rig->wheelsFront, rig->wheelsBack}) EXPECT_EQ(SkateRiderRig::MaterialOf(r), "Skate" + i);
    EXPECT_EQ(SkateRiderRig::MaterialOf(rig->grip), "") << "only the deck's first two children";
    Frames(1);
  }
  // Three colourings have run by now, so the later two also had to work with that mesh already
  // dropped.
  EXPECT_EQ(W().Find("RagNumber"), nullptr) << "the ragdoll drops its number mesh on the first colouring";
}

}  // namespace
}  // namespace tb::test
