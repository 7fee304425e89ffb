// Pictures of differently themed levels, taken by the game as a player would, are told apart
// by their colours alone: the theme reaches the tube, the fog and the sky on screen.

#include "render/TextureFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tb {
namespace {

namespace fs = std::filesystem;

fs::path Game() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tubular"; }

// The mean colour of a picture of level `level` a second in, or {-1, -1, -1}.
std::array<double, 3> MeanColour(int level) {
  const fs::path dir = fs::temp_directory_path() / ("tubular-themes-" + std::to_string(::getpid()) + "-" + std::to_string(level));
  const fs::path file = dir / "shot.png";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + Game().string() + " --screenshot " + file.string() +
                              " --level " + std::to_string(level) + " --at 1 --data-dir " + dir.string() + " >/dev/null 2>&1";
  std::array<double, 3> mean{-1, -1, -1};
  const int status = std::system(command.c_str());
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && TextureFile::LoadPng(file, w, h, rgba) && w > 0 && h > 0) {
    mean = {0, 0, 0};
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      for (int c = 0; c < 3; ++c) mean[static_cast<size_t>(c)] += rgba[i + static_cast<size_t>(c)];
    }
    for (double& m : mean) m /= static_cast<double>(w) * static_cast<double>(h);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return mean;
}

TEST(ThemedLevelPictures, FourTubeLevelsDifferInColour) {
  ASSERT_TRUE(fs::exists(Game())) << "build the game first: " << Game();
  // Level1 (pale blue), Level2 (peach), Level4 (night), Level8 (ember) in the playing order.
  const std::vector<int> levels = {0, 1, 4, 10};
  std::vector<std::array<double, 3>> means;
  for (int level : levels) {
    means.push_back(MeanColour(level));
    ASSERT_GE(means.back()[0], 0.0) << "no picture of level " << level;
  }
  for (size_t a = 0; a < means.size(); ++a) {
    for (size_t b = a + 1; b < means.size(); ++b) {
      const double d = std::hypot(means[a][0] - means[b][0], means[a][1] - means[b][1], means[a][2] - means[b][2]);
      EXPECT_GT(d, 25.0) << "levels " << levels[a] << " and " << levels[b] << " look alike (mean colours " << d << " apart)";
    }
  }
}

}  // namespace
}  // namespace tb
