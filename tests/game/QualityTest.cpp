/*
 * Checks how the game picks its quality level and frame rate: from a level set for this run, from
 * the saved one, or by watching for slow frames and then dropping to the low level. The tests feed
 * the world frames of chosen lengths, so no real time is involved. Whether the watch began or
 * switched is read from log lines, and the outcome from QualitySettings and the saved preferences.
 * Those settings are static and outlive a world, so they must be reset between tests and between
 * the cases of a loop.
 */
#include "GameTestSupport.h"

#include "engine/HeadlessRunner.h"
#include "game/flow/AndroidQualitySettings.h"
#include "game/flow/FrameRateHandler.h"
#include "render/QualitySettings.h"

namespace tb {
namespace {

struct QualityTest : test::GameTest {
  World world;
  FrameRateHandler* frameRate = nullptr;
  AndroidQualitySettings* quality = nullptr;

  QualityTest() { QualitySettings::Reset(); }
  ~QualityTest() override { QualitySettings::Reset(); }

  void Make(bool withFrameRateHandler, int checkFrames = 30, float maxSeconds = 10.0f) {
    GameObject& o = world.CreateObject("Quality");
    // The object stays inactive while it is put together, so the components wake only once both
    // exist and the limits are set.
    o.SetActive(false);
    if (withFrameRateHandler) frameRate = &o.AddComponent<FrameRateHandler>();
    quality = &o.AddComponent<AndroidQualitySettings>();
    quality->QualityCheckFrameCount = checkFrames;
    quality->MaxSecondsToCheck = maxSeconds;
    o.SetActive(true);
  }
  /// One frame whose smoothed frame rate comes out at `fps` (the smoothing takes a fifth of
  /// the way from the last smoothed time to this frame's time).
  void FrameAt(float fps) {
    const float s = world.GetClock().SmoothDeltaTime;
    // Solves new = s + (d - s) / 5 for the frame time d, with new = 1 / fps. Going from 21 to 19
    // fps gives 5/19 - 4/21, about 0.073 s, so a single frame is enough to reach the new rate. The
    // first frame has no earlier smoothed time and uses its own length.
    world.Frame(world.GetClock().FrameCount == 0 ? 1.0f / fps : 5.0f / fps - 4.0f * s);
  }
  /// Frames at 21 fps until the watch has started.
  void UntilWatching() {
    // 21 fps lies just above the limit of 20, so the watch begins with frames that don't count as
    // slow.
    HeadlessRunner run(world, 1.0f / 21.0f);
    ASSERT_TRUE(run.RunUntil([&] { return log.Contains("Check android quality"); }, 2.0f));
  }
  bool Low() const { return log.Contains("Set low quality"); }
};

TEST_F(QualityTest, PlayRunsAtSixtyAndEveryFrameIsDrawn) {
  // Values that nothing here would choose, so the 60 and 1 expected below can only come from the
  // handler waking up.
  QualitySettings::SetTargetFrameRate(5);
  QualitySettings::SetRenderingInterval(3);
  Make(true);
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 60);
  EXPECT_EQ(QualitySettings::RenderingInterval(), 1);
  frameRate->ChangeMenuFrameRate();
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 20);
  frameRate->ChangeRenderingRate(2);
  EXPECT_EQ(QualitySettings::RenderingInterval(), 2);
  frameRate->SetLowQuality();
  frameRate->ChangeGamePlayFrameRate();
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 30);
  // Takes effect at once, without another call to ChangeGamePlayFrameRate.
  frameRate->SetHiQuality();
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 60);
  EXPECT_TRUE(log.Contains("Set hi quality"));
}

TEST_F(QualityTest, ThirtyOneSlowFramesSwitchToLowQualityForGoodThirtyDoNot) {
  Make(true);
  UntilWatching();
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 1) << "absent means level 1";
  // The count has to exceed QualityCheckFrameCount, not just reach it, so 30 slow frames against a
  // limit of 30 change nothing.
  for (int i = 0; i < 30; ++i) FrameAt(19.0f);
  EXPECT_FALSE(Low());
  FrameAt(19.0f);
  EXPECT_TRUE(Low());
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 30);
  // The default of -1 tells a key that was never written from a saved level of 0.
  EXPECT_EQ(Prefs::Current().GetInt("QUALITYLEVEL", -1), 0);
}

TEST_F(QualityTest, AFastFrameTakesBackThreeSoALoneSlowFrameLeavesTheCountBelowZero) {
  Make(true);
  UntilWatching();
  FrameAt(19.0f);  // 1
  FrameAt(21.0f);  // -2
  // The count starts at -2, so 32 slow frames bring it to 30 and the next to 31. If it stopped at
  // zero, the switch would already come at the 31st frame.
  for (int i = 0; i < 32; ++i) FrameAt(19.0f);
  EXPECT_FALSE(Low()) << "30 after 32 slow frames";
  FrameAt(19.0f);
  EXPECT_TRUE(Low());
}

TEST_F(QualityTest, ExactlyTwentyFramesASecondIsFast) {
  Make(true);
  // 0.05 s is exactly 20 fps, and 12 s hold 240 such frames, far more than the 30 allowed if they
  // counted as slow.
  HeadlessRunner(world, 0.05f).Seconds(12.0f);
  EXPECT_TRUE(log.Contains("Check android quality"));
  EXPECT_FALSE(Low());
}

TEST_F(QualityTest, ASavedLowLevelPlaysAtThirtyFromTheFirstFrameAndIsNeverWatched) {
  Prefs::Current().SetInt("QUALITYLEVEL", 0);
  Make(true);
  world.Frame(0.1f);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_EQ(QualitySettings::TargetFrameRate(), 30);
  HeadlessRunner(world, 0.1f).Seconds(5.0f);
  EXPECT_FALSE(log.Contains("Check android quality"));
}

TEST_F(QualityTest, TheRunsOwnLevelStandsOverTheSavedOneAndIsNeverWatchedNorSaved) {
  // In both pairs the saved level and the run's level differ, so the result shows which of the two
  // won.
  for (auto [saved, chosen] : {std::pair{1, 0}, std::pair{0, 1}}) {
    SCOPED_TRACE(chosen);
    QualitySettings::Reset();
    Prefs::Current().SetInt("QUALITYLEVEL", saved);
    log.Clear();
    QualitySettings::SetRunLevel(chosen);
    World fresh;
    GameObject& o = fresh.CreateObject("Quality");
    o.SetActive(false);
    o.AddComponent<FrameRateHandler>();
    o.AddComponent<AndroidQualitySettings>();
    o.SetActive(true);
    // Slow frames that would switch a watched game to the low level.
    HeadlessRunner(fresh, 1.0f / 10.0f).Seconds(5.0f);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), chosen);
    EXPECT_EQ(QualitySettings::TargetFrameRate(), chosen == 0 ? 30 : 60);
    EXPECT_FALSE(log.Contains("Check android quality"));
    EXPECT_EQ(Prefs::Current().GetInt("QUALITYLEVEL", -1), saved) << "the save keeps its own level";
  }
}

TEST_F(QualityTest, TheFrameThatEndsTheWatchStillCounts) {
  // With frames of 1/19 s the watch of 0.5 s (after its start) sees its tenth frame pass the
  // end; that frame counts, the next one does not.
  for (auto [checkFrames, switches] : {std::pair{9, true}, std::pair{10, false}}) {
    SCOPED_TRACE(checkFrames);
    QualitySettings::Reset();
    // The first case saves level 0, and a saved low level is never watched, so without this the
    // second case would wait in vain for the watch to start.
    Prefs::Current().DeleteAll();
    log.Clear();
    World fresh;
    GameObject& o = fresh.CreateObject("Quality");
    o.SetActive(false);
    auto& q = o.AddComponent<AndroidQualitySettings>();
    q.QualityCheckFrameCount = checkFrames;
    q.MaxSecondsToCheck = 0.5f;
    o.SetActive(true);
    HeadlessRunner run(fresh, 1.0f / 19.0f);
    ASSERT_TRUE(run.RunUntil([&] { return log.Contains("Check android quality"); }, 2.0f));
    // Long enough to run well past the end of the watch. Ten frames last 10/19, about 0.53 s, so
    // ten count: more than 9, but not more than 10. Were an eleventh counted, the second case
    // would switch as well.
    run.Frames(30);
    EXPECT_EQ(Prefs::Current().GetInt("QUALITYLEVEL", -1), switches ? 0 : -1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), switches ? 0 : 1) << "switched without a frame-rate handler too";
  }
}

}  // namespace
}  // namespace tb
