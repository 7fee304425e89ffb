// Runs the game's executable as a player or CI would: a picture of the demo taken off screen,
// headless runs with no display, and bad flags.

#include "render/TextureFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace tb {
namespace {

namespace fs = std::filesystem;

// The game sits in the build folder, one above this test program.
fs::path Game() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tubular"; }

struct Result {
  int Code = -1;
  std::string Output;
};

// Runs the game with no display, capturing what it prints.
Result RunGame(const std::string& args) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + Game().string() + " " + args + " 2>&1";
  Result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) r.Output += buffer.data();
  const int status = pclose(pipe);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;  // bottom row first
  std::array<int, 3> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * 4;
    return {Rgba[i], Rgba[i + 1], Rgba[i + 2]};
  }
};

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(Game())) << "build the game first: " << Game(); }
  fs::path Temp(const std::string& name) const {
    return fs::temp_directory_path() / ("tubular-" + std::to_string(getpid()) + "-" + name);
  }
};

TEST_F(ScreenshotTest, DemoPictureShowsTheLitTubeTheRiderAndTheCubes) {
  const fs::path file = Temp("demo.png");
  const Result r = RunGame("--scene demo --screenshot " + file.string() + " --at 1");
  ASSERT_EQ(r.Code, 0) << r.Output;
  EXPECT_EQ(r.Output.find("demo.json:"), std::string::npos) << "the demo's scene file loads without a fault: " << r.Output;
  Picture p;
  ASSERT_TRUE(TextureFile::LoadPng(file, p.Width, p.Height, p.Rgba));
  fs::remove(file);
  ASSERT_EQ(p.Width, 540);
  ASSERT_EQ(p.Height, 1170);

  // Not blank: many colours, and the shading of a lit tube spans a wide range of brightness.
  std::set<int> colours;
  int darkest = 255 * 3, brightest = 0;
  int orange = 0, saturated = 0;
  for (int y = 0; y < p.Height; y += 3) {
    for (int x = 0; x < p.Width; x += 3) {
      const auto c = p.At(x, y);
      colours.insert((c[0] / 8) << 10 | (c[1] / 8) << 5 | (c[2] / 8));
      const int sum = c[0] + c[1] + c[2];
      darkest = std::min(darkest, sum);
      brightest = std::max(brightest, sum);
      if (c[0] > 170 && c[1] > 50 && c[1] < 140 && c[2] < 80) ++orange;  // the rider's body
      if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 120) ++saturated;  // cubes, confetti
    }
  }
  EXPECT_GT(colours.size(), 300u);
  EXPECT_GT(brightest - darkest, 400);
  EXPECT_GT(orange, 150) << "the rider stands in the middle of the picture";
  EXPECT_GT(saturated, 1500) << "coloured cubes and confetti";

  // World labels (the rider's number, the gates' values): white or yellow letters in a dark
  // outline, over the middle of the picture where nothing else is that dark.
  int outline = 0, letters = 0;
  const auto dark = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= p.Width || y >= p.Height) return false;
    const auto c = p.At(x, y);
    return std::max({c[0], c[1], c[2]}) < 45;
  };
  for (int y = p.Height / 2; y < p.Height * 3 / 4; ++y) {
    for (int x = 0; x < p.Width; ++x) {
      if (dark(x, y)) ++outline;
      const auto c = p.At(x, y);
      const bool light = c[0] > 235 && c[1] > 225 && c[2] > 120 && std::abs(c[0] - c[1]) < 25;
      // A letter's pixel has its outline a few pixels away.
      bool edged = false;
      for (int d = 2; d <= 5 && !edged; ++d) edged = dark(x - d, y) || dark(x + d, y) || dark(x, y - d) || dark(x, y + d);
      if (light && edged) ++letters;
    }
  }
  EXPECT_GT(outline, 1000) << "label outlines";
  EXPECT_GT(letters, 1000) << "label letters";

  // The boost bar fills over two seconds: after one it is half full. Its row holds the fill's
  // green and the empty part's dark blue, side by side.
  int bestGreen = 0, bestEmpty = 0;
  for (int y = p.Height * 3 / 4; y < p.Height; ++y) {
    int green = 0, empty = 0;
    for (int x = 0; x < p.Width; ++x) {
      const auto c = p.At(x, y);
      if (c[1] > 200 && c[0] < 110 && c[2] < 150) ++green;
      if (std::abs(c[0] - 33) < 8 && std::abs(c[1] - 36) < 8 && std::abs(c[2] - 66) < 8) ++empty;
    }
    if (green + empty > bestGreen + bestEmpty) {
      bestGreen = green;
      bestEmpty = empty;
    }
  }
  ASSERT_GT(bestGreen + bestEmpty, 300) << "the boost bar spans most of the panel";
  EXPECT_NEAR(static_cast<double>(bestGreen) / (bestGreen + bestEmpty), 0.5, 0.03);

  // The far end of the tube fades into the fog, the sky colour of the camera.
  const auto far = p.At(p.Width * 2 / 3, p.Height * 3 / 4);
  EXPECT_GT(far[2], far[0]) << "fog is blue";
}

TEST_F(ScreenshotTest, HeadlessRunsWithoutDisplayAndBadFlagsExitWithTwo) {
  const Result headless = RunGame("--headless --scene demo --seconds 2");
  EXPECT_EQ(headless.Code, 0) << headless.Output;

  const Result bad = RunGame("--screenshot");
  EXPECT_EQ(bad.Code, 2);
  EXPECT_NE(bad.Output.find("--screenshot needs a value (FILE.png)"), std::string::npos) << bad.Output;
  const Result unknown = RunGame("--warp 9");
  EXPECT_EQ(unknown.Code, 2);
  EXPECT_NE(unknown.Output.find("unknown flag --warp"), std::string::npos) << unknown.Output;
  EXPECT_NE(unknown.Output.find("--help"), std::string::npos) << "the message points at the help";

  const Result help = RunGame("--help");
  EXPECT_EQ(help.Code, 0);
  EXPECT_NE(help.Output.find("--screenshot FILE.png"), std::string::npos);

  const Result missing = RunGame("--headless --scene no-such-scene --seconds 1");
  EXPECT_EQ(missing.Code, 1);
  EXPECT_NE(missing.Output.find("no-such-scene.json: no such file"), std::string::npos) << missing.Output;
}

TEST_F(ScreenshotTest, PictureThatCannotBeWrittenFailsWithAClearLine) {
  const Result r = RunGame("--scene demo --screenshot /no/such/folder/shot.png --at 0");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Output.find("Picture /no/such/folder/shot.png cannot be written"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace tb
