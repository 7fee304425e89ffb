// The player cube: the size rule, the start number and its label, growth and the counting
// label, steering within the limits, the ride along the spline and the one live instance.

#include "CubeRig.h"

#include "VecExpect.h"
#include "game/core/GameUtils.h"

namespace tb::test {
namespace {

// Equal steps of the number multiply the size by equal factors: 0 to 1000 takes it from 0.9212 to
// 2.3928, and 1000 to 2000 on to 6.2155, both about 2.6 times. Number 0 still gives a visible
// size.
TEST(CubeSizeRule, FollowsTheExponentialOfTheNumber) {
  struct Case {
    int Number;
    float Size;
  };
  for (const Case c : {Case{0, 0.9212f}, Case{50, 0.9662f}, Case{100, 1.0134f}, Case{300, 1.2266f}, Case{500, 1.4847f},
                       Case{1000, 2.3928f}, Case{2000, 6.2155f}}) {
    // The expected sizes are rounded to four decimals; the tolerance is half of that last place.
    EXPECT_NEAR(CubeController::CalculateSizeFromNumber(c.Number), c.Size, 5e-5f) << c.Number;
  }
}

TEST_F(CubeTest, StartsAtItsStartSizeWithTheLabelShowingIt) {
  Build();
  EXPECT_EQ(player->GetNumber(), 50);
  ExpectVecNear(model->LocalScale(), Vec3(0.9662f), 1e-4f);
  EXPECT_EQ(label->GetText(), "50");
  EXPECT_EQ(CubeController::Instance().Get(), player);
}

TEST_F(CubeTest, GrowingAddsAtOnceWhileTheModelAndTheLabelFollowOverAFifthOfASecond) {
  Build();
  // Takes each new label text once; frames that leave the label as it was add nothing.
  std::vector<std::string> shown;
  player->Grow(150);
  EXPECT_EQ(player->GetNumber(), 200) << "the number is the sum at once";
  // Twelve frames of 0.02 s make 0.24 s, just past the fifth of a second the count takes.
  for (int i = 0; i < 12; ++i) {
    Frames(1);
    if (shown.empty() || shown.back() != label->GetText()) shown.push_back(label->GetText());
    // Four frames in, at 0.08 s, the size must have left 0.9662 (number 50) without having come to
    // 1.115 (number 200).
    if (i == 3) {
      EXPECT_LT(model->LocalScale().y, 1.11f) << "the model lags behind the number";
      EXPECT_GT(model->LocalScale().y, 0.9662f);
    }
  }
  ExpectVecNear(model->LocalScale(), Vec3(CubeController::CalculateSizeFromNumber(200)), 1e-4f);
  EXPECT_NEAR(model->LocalScale().y, 1.115f, 1e-3f);
  ASSERT_GE(shown.size(), 4u) << "the label counts up through whole numbers";
  EXPECT_EQ(shown.back(), "200");
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(std::stoi(shown[i]), std::stoi(shown[i - 1]));
}

// The second growth starts 0.08 s into the first, whose own target is 50 + 100 = 150. Were the
// first count to write last, the label and the model would end at 150 instead of 200.
TEST_F(CubeTest, TwoGrowthsWithinTheCountEndAtTheValuesOfTheLaterOne) {
  Build();
  player->Grow(100);
  Frames(4);
  player->Grow(50);
  EXPECT_EQ(player->GetNumber(), 200);
  Seconds(0.5f);
  EXPECT_EQ(label->GetText(), "200");
  EXPECT_NEAR(model->LocalScale().y, CubeController::CalculateSizeFromNumber(200), 1e-4f);
}

// NumberText stays null here, so there is no text to count up, yet the model still has to grow
// from the size of 50 to that of 300.
TEST_F(CubeTest, WithoutALabelTheNumberIsKeptAndGrownAllTheSame) {
  Build({.WithLabel = false});
  player->Grow(250);
  Seconds(0.5f);
  EXPECT_EQ(player->GetNumber(), 300);
  EXPECT_NEAR(model->LocalScale().y, 1.2266f, 1e-4f);
}

TEST_F(CubeTest, RidesTheSplineAtItsOwnSpeedOnlyWhilePlayingAndTheCameraAlwaysFollows) {
  Build({.Playing = false});
  follower->SetPosition({2.0f, 1.0f, kPlayerZ});  // off the track: the level load snaps it
  AnnounceLevel();
  ExpectVecNear(follower->Position(), Vec3(0.0f, 0.0f, kPlayerZ), 1e-3f);
  ExpectVecNear(playerObject->GetTransform().Position(), Vec3(0.0f, -3.0f, kPlayerZ), 1e-3f);
  EXPECT_EQ(log.Count("Level loaded"), 1);

  Seconds(1.0f);
  EXPECT_NEAR(follower->Position().z, kPlayerZ, 1e-3f) << "nothing moves before the start";
  EXPECT_NEAR(splineCamera->GetTransform().LocalEulerAngles().x, 15.0f, 1e-3f) << "the camera takes the main camera's tilt";

  manager->SetState(GameStateEnum::Playing);
  Seconds(2.0f);
  EXPECT_NEAR(follower->Position().z, kPlayerZ + 20.0f, 0.05f) << "ten units a second, whatever the slope";
  // The follower covers 10 × 0.02 = 0.2 units a frame, so 0.25 lets the cube trail it by one frame
  // but not by two.
  EXPECT_NEAR(playerObject->GetTransform().Position().z, follower->Position().z, 0.25f);
  EXPECT_NEAR(playerObject->GetTransform().Position().y, -3.0f, 1e-3f);
}

// A finger travel of 1.0 is worth 100 degrees, so going from 0.1 to 0.95 gives 85.
TEST_F(CubeTest, ADragPastTheLimitIsRefusedUntilTheFingerReturnsToWhereItCrossed) {
  Build();
  AnnounceLevel();
  finger->PressAt(0.1f);
  Frames(1);
  finger->MoveTo(0.95f);  // +85: at the limit, accepted
  Frames(1);
  EXPECT_NEAR(player->RawRotation(), 85.0f, 1e-3f);
  finger->MoveTo(1.0f);  // +90: refused
  Frames(1);
  EXPECT_NEAR(player->RawRotation(), 85.0f, 1e-3f);
  finger->MoveTo(0.97f);  // still past the point where the finger crossed
  Frames(1);
  // Had the refused move to 1.0 become the new reference, coming back by 0.03 would already read
  // 82.
  EXPECT_NEAR(player->RawRotation(), 85.0f, 1e-3f);
  finger->MoveTo(0.9f);  // back inside: the angle follows the finger from the crossing point
  Frames(2);
  EXPECT_NEAR(player->RawRotation(), 80.0f, 1e-3f);
  EXPECT_NEAR(rotator->LocalEulerAngles().z, 80.0f, 1e-3f) << "the rotator carries the angle";
}

// The drag to -50 leaves the rotator reading 310, and the next drag counts from there: 310 - 10 =
// 300. Tested unfolded, 300 would lie past the limit and be refused; folded it is -60.
TEST_F(CubeTest, APressReadsTheRotatorsAngleAndTheLimitTestFoldsIt) {
  Build();
  AnnounceLevel();
  finger->PressAt(0.5f);
  Frames(1);
  finger->MoveTo(0.0f);  // -50
  Frames(2);
  finger->Release();
  Frames(1);
  finger->PressAt(0.5f);
  Frames(1);
  EXPECT_NEAR(player->RawRotation(), 310.0f, 1e-2f) << "the rotator reads 0 to 360";
  finger->MoveTo(0.4f);  // -60 folded: within the limits, so the cube does not jump
  Frames(2);
  EXPECT_NEAR(GameUtils::FoldAngle(player->RawRotation()), -60.0f, 1e-2f);
  EXPECT_NEAR(GameUtils::FoldAngle(rotator->LocalEulerAngles().z), -60.0f, 1e-2f);
}

TEST_F(CubeTest, ASecondPlayerCubeGoesAndTheFirstStaysTheInstance) {
  Build();
  GameObject& second = world->CreateObject("SecondPlayer");
  CubeController& other = second.AddComponent<CubeController>();
  EXPECT_EQ(CubeController::Instance().Get(), player);
  // The destruction is still pending here, so the reference can be read; after the next frame it
  // must not be.
  EXPECT_TRUE(other.IsDestroying());
  Frames(1);
  EXPECT_EQ(world->FindObjectsOfType<CubeController>().size(), 1u);
}

}  // namespace
}  // namespace tb::test
