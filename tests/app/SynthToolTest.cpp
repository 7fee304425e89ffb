// The synth tool writes what the game would synthesize as a WAV an author can play, and says
// plainly when a flag, a name or a description is wrong.

#include "app/ToolRun.h"
#include "engine/SoundSynth.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Runs the built synth command on a throwaway content folder and checks its exit code, its
// messages and the WAV it leaves. The fixture writes one good sound, Beep, before each test; Run
// then points --content at that folder and --out at a folder beside it. One test holds the WAV
// against SoundSynth::Render at the same rate, the other gives wrong input.
class SynthToolTest : public ::testing::Test {
 protected:
  SynthToolTest() {
    std::string pattern = (fs::temp_directory_path() / "tubular-synth-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
    fs::create_directories(dir / "content" / "sounds");
    Write("Beep", R"({"Voices": [{"Wave": "triangle", "Frequency": 500, "Length": 0.25}]})");
  }
  ~SynthToolTest() override {
    // The error_code overload reports through ec instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
  // command opens the file.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / "content" / "sounds" / (name + ".json")) << text; }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ToolRun Run(const std::string& args) {
    const std::string command = "'" + BuiltTool("synth").string() + "' --content '" + (dir / "content").string() +
                                "' --out '" + (dir / "out").string() + "' " + args;
    return RunTool(command, dir / "err.txt");
  }
  fs::path dir;
};

TEST_F(SynthToolTest, WritesTheGamesSamplesAsAWavFile) {
  const ToolRun r = Run("--rate 22050 Beep");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("Beep.wav: 0.25 s, peak"), std::string::npos) << r.Out;
  const std::string wav = Read(dir / "out" / "Beep.wav");
  // 0.25 s at 22050 Hz is 5512.5 samples, rounded up to 5513; at 2 bytes each after a 44-byte
  // header that makes 11070 bytes.
  ASSERT_EQ(wav.size(), 44u + 2u * 5513u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  uint32_t rate = 0;
  std::memcpy(&rate, wav.data() + 24, 4);
  EXPECT_EQ(rate, 22050u);

  std::vector<ContentError> errors;
  const std::vector<float> game = SoundSynth::Render(*SoundSynth::LoadFile(dir / "content" / "sounds" / "Beep.json", errors), 22050);
  ASSERT_EQ(game.size(), 5513u);
  // Every 97th sample, 57 in all, is compared, to within one 16-bit step.
  for (size_t i = 0; i < game.size(); i += 97) {
    int16_t s = 0;
    std::memcpy(&s, wav.data() + 44 + 2 * i, 2);
    ASSERT_NEAR(s / 32767.0, game[i], 1.0 / 32767.0) << "sample " << i;
  }
}

TEST_F(SynthToolTest, ABadFlagANameNotThereOrABrokenDescriptionFails) {
  struct Case {
    const char* Args;
    int Code;
    const char* Message;
  };
  // Well-formed JSON with a wave name that is refused: content mistakes exit with 1, command line
  // mistakes with 2.
  Write("Broken", R"({"Voices": [{"Wave": "organ"}]})");
  const std::vector<Case> cases{
      {"--rate fast", 2, "--rate wants a sample rate from 8000 to 192000, got \"fast\""},
      {"--loud", 2, "unknown flag or missing value: --loud"},
      {"Boop", 1, "no sound named Boop"},
      {"Broken", 1, "content/sounds/Broken.json: Voices[0].Wave: expected \"sine\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    const ToolRun r = Run(c.Args);
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
}

}  // namespace
}  // namespace tb
