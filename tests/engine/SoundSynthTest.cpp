// The synthesizer: the same description always sounds the same, notes and sweeps land on
// their pitch, envelopes stay within bounds, nothing clips, loops wrap, and a broken
// description says where it is broken.

#include "engine/ContentPaths.h"
#include "engine/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tb {
namespace {

using Synth = SoundSynth;

// Without errorsOut the text must parse with no errors, or the calling test fails. With it the
// errors are only handed over, so a test can feed in broken text and inspect them.
Synth::Description Parsed(const char* text, std::vector<ContentError>* errorsOut = nullptr) {
  std::vector<ContentError> errors;
  const ContentErrorSink sink{"test.json", &errors};
  std::optional<Synth::Description> sound = Synth::Parse(Json::parse(text), "test", sink);
  if (errorsOut) {
    *errorsOut = errors;
  } else {
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front().ToString();
  }
  // A failed parse gives an empty description instead of reading an empty optional. The failure
  // recorded above still counts, and the caller runs on.
  return sound.value_or(Synth::Description{});
}

// Covers the half-open range [from, to), with `to` cut to the sample count. An empty range gives
// 0, which would satisfy any upper bound, so the windows must lie inside the sound.
float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  float peak = 0.0f;
  for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(s[i]));
  return peak;
}

// The pitch of a stretch of samples, from its rising zero crossings.
double Pitch(const std::vector<float>& s, size_t from, size_t to, int rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  // N crossings enclose N - 1 whole periods. At 48000 Hz a 400 Hz tone crosses every 120 samples,
  // so 64 crossings span 7560 samples and 63 * 48000 / 7560 = 400. Fewer than two crossings give 0
  // rather than a division by zero.
  return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0.0;
}

TEST(SoundSynth, TheSameDescriptionGivesTheSameSamplesAndTheSeedChoosesTheNoise) {
  const char* text = R"({"Voices": [{"Wave": "noise", "Length": 0.1, "LowPass": 3000, "Seed": 4},
                                     {"Wave": "square", "Frequency": 300, "Length": 0.1, "Notes": [0, null, 7]}]})";
  Synth::Description sound = Parsed(text);
  const std::vector<float> a = Synth::Render(sound, 22050), b = Synth::Render(sound, 22050);
  ASSERT_EQ(a.size(), 2205u);
  EXPECT_EQ(a, b);
  // Only the noise voice's seed changes, so any difference in the samples comes from it.
  sound.Voices[0].Seed = 5;
  EXPECT_NE(Synth::Render(sound, 22050), a);
}

TEST(SoundSynth, NotesAndSweepsLandOnTheirPitch) {
  constexpr int rate = 48000;
  // A fifth (7 semitones) above 400 Hz is 599.3 Hz; a rest is silent.
  const std::vector<float> notes = Synth::Render(Parsed(R"({"Voices": [{"Frequency": 400, "Length": 0.6,
      "Notes": [0, 7, null], "NoteLength": 0.2, "Gain": 0.8}]})"), rate);
  // Each note lasts 0.2 s, or 9600 samples. The windows leave 960 samples free at either side of a
  // note, so its fades and the change of pitch don't disturb the count.
  EXPECT_NEAR(Pitch(notes, 960, 8640, rate), 400.0, 2.0);
  EXPECT_NEAR(Pitch(notes, 10560, 18240, rate), 599.3, 3.0);
  EXPECT_LT(Peak(notes, 19300, 28800), 1e-3f);

  // An exponential sweep from 200 to 800 Hz passes 400 Hz at half its length.
  const std::vector<float> sweep = Synth::Render(Parsed(R"({"Voices": [{"Frequency": 200, "EndFrequency": 800,
      "Length": 1.0, "Gain": 0.8}]})"), rate);
  EXPECT_NEAR(Pitch(sweep, 22800, 25200, rate), 400.0, 12.0);
  // The sweep follows 200 * 4^t. This window runs from 0.95 s to just before the end, about 746 to
  // 798 Hz, and averages near 772, which the tolerance around 790 takes in.
  EXPECT_NEAR(Pitch(sweep, 45600, 47900, rate), 790.0, 25.0);
}

TEST(SoundSynth, EnvelopesRiseFallAndStayWithinBounds) {
  struct Case {
    const char* Name;
    Synth::Envelope Env;
    float Length;
  };
  const std::vector<Case> cases{
      {"usual", {0.01f, 0.05f, 0.5f, 0.1f}, 0.5f},
      {"no attack, no release", {0.0f, 0.0f, 1.0f, 0.0f}, 0.2f},
      {"release longer than the note", {0.02f, 0.02f, 0.8f, 1.0f}, 0.3f},
      {"note shorter than its attack", {0.5f, 0.1f, 0.5f, 0.05f}, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts above any allowed level, so that the first sample in the release always passes.
    float previousInRelease = 2.0f;
    for (int i = 0; i <= 1000; ++i) {
      const float t = c.Length * static_cast<float>(i) / 1000.0f;
      const float level = c.Env.At(t, c.Length);
      ASSERT_GE(level, 0.0f);
      ASSERT_LE(level, 1.0f);
      // With a release of 1.0 on a 0.3 s note the threshold is -0.7, so the whole note counts as
      // release and its level may not rise at any sampled time.
      if (t >= c.Length - c.Env.Release && c.Env.Release > 0.0f) {
        ASSERT_LE(level, previousInRelease + 1e-6f) << "the release never rises again, at " << t;
        previousInRelease = level;
      }
    }
    // Exactly zero at the note's end, even in the case with full sustain and no release: the end
    // itself no longer belongs to the note.
    EXPECT_EQ(c.Env.At(c.Length, c.Length), 0.0f);
    EXPECT_EQ(c.Env.At(-0.01f, c.Length), 0.0f);
  }
  // Attack ends at 0.01 and decay at 0.06, the sustain of 0.5 holds until 0.4, and the release
  // runs from there to 0.5.
  const Synth::Envelope usual = cases[0].Env;
  EXPECT_NEAR(usual.At(0.01f, 0.5f), 1.0f, 1e-4f);   // the top at the end of the attack
  EXPECT_NEAR(usual.At(0.2f, 0.5f), 0.5f, 1e-4f);    // then the sustain
  EXPECT_NEAR(usual.At(0.45f, 0.5f), 0.25f, 1e-3f);  // half-way down the release
}

TEST(SoundSynth, ALoudMixIsTurnedDownAsAWholeInsteadOfClipping) {
  // The second voice enters at sample 1000, after 20 whole periods of 50 samples, so both square
  // waves are in step and add up to exactly twice one voice. The flat envelopes keep that ratio
  // constant.
  const std::vector<float> loud = Synth::Render(Parsed(R"({"Volume": 4, "Voices": [
      {"Wave": "square", "Frequency": 200, "Length": 0.2, "Gain": 4, "Envelope": {"Attack": 0, "Decay": 0, "Sustain": 1, "Release": 0}},
      {"Wave": "square", "Frequency": 200, "Start": 0.1, "Length": 0.1, "Gain": 4, "Envelope": {"Attack": 0, "Decay": 0, "Sustain": 1, "Release": 0}}]})"),
                                                   10000);
  EXPECT_FLOAT_EQ(Peak(loud), Synth::Headroom);
  // Where one voice sounds the mix is half as loud as where both do: turned down, not flattened.
  EXPECT_NEAR(Peak(loud, 0, 1000), Synth::Headroom / 2.0f, 1e-4f);
}

TEST(SoundSynth, ALoopWrapsWhatRingsPastItsEndToItsStart) {
  // The voice sounds from sample 800 to 1400 in a loop of 1000, so its last 400 samples must land
  // on 0 to 400. The silent stretch is checked with 20 samples to spare on each side.
  const std::vector<float> loop = Synth::Render(Parsed(R"({"Loop": true, "Length": 0.1, "Voices": [
      {"Frequency": 300, "Start": 0.08, "Length": 0.06, "Gain": 0.5}]})"), 10000);
  ASSERT_EQ(loop.size(), 1000u);
  EXPECT_GT(Peak(loop, 0, 400), 0.1f) << "the tail wrapped to the start";
  EXPECT_LT(Peak(loop, 420, 780), 1e-6f);
}

TEST(SoundSynth, BrokenDescriptionsNameThePlaceAndWhatWasExpected) {
  struct Case {
    const char* Text;
    const char* Path;
    const char* Message;
    bool Fatal;
  };
  // Each text holds a single mistake. Paths count array elements from 0, and Message is only a
  // part of the full text. The last case gives neither a loop length nor a voice that lasts.
  const std::vector<Case> cases{
      {R"({"Voices": []})", "Voices", "expected an array of voices", true},
      {R"({"Volume": 1})", "Voices", "missing", true},
      {R"({"Voices": [{"Wave": "organ"}]})", "Voices[0].Wave", "expected \"sine\"", false},
      {R"({"Voices": [{"Frequency": "high"}]})", "Voices[0].Frequency", "expected a number", false},
      {R"({"Voices": [{"Envelope": {"Sustain": 2}}]})", "Voices[0].Envelope.Sustain", "from 0 to 1", false},
      {R"({"Voices": [{"Notes": [0, "C"]}]})", "Voices[0].Notes[1]", "semitones", false},
      {R"({"Voices": [{"Gian": 0.5}]})", "Voices[0].Gian", "unknown member", false},
      {R"({"Loop": true, "Voices": [{"Length": 0}]})", "Length", "a loop needs a length", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<ContentError> errors;
    Parsed(c.Text, &errors);
    // One mistake must give one error, without follow-up reports. Stopping here also protects the
    // errors[0] reads below.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].File, "test.json");
    EXPECT_EQ(errors[0].Path, c.Path);
    EXPECT_NE(errors[0].Message.find(c.Message), std::string::npos) << errors[0].Message;
    EXPECT_EQ(errors[0].Fatal, c.Fatal);
  }
}

TEST(SoundSynth, EveryShippedSoundReadsCleanlyAndIsHeardWithoutClipping) {
  std::vector<ContentError> errors;
  const std::vector<Synth::Description> sounds = Synth::LoadFolder(ContentPaths::Dir() / "sounds", errors);
  for (const ContentError& e : errors) ADD_FAILURE() << e.ToString();
  // Without this, an empty or misplaced folder would pass, since the loop below would have nothing
  // to check.
  ASSERT_GE(sounds.size(), 10u);
  for (const Synth::Description& sound : sounds) {
    SCOPED_TRACE(sound.Name);
    const std::vector<float> samples = Synth::Render(sound);
    EXPECT_GT(Peak(samples), 0.05f);
    EXPECT_LE(Peak(samples), Synth::Headroom);
    // A looping sound is exempt, because its end runs on into its start and need not be silent.
    if (!sound.Loop) {
      EXPECT_LT(Peak(samples, samples.size() - 20), 0.02f) << "ends in silence, no click";
    }
  }
}

}  // namespace
}  // namespace tb
