// A level file that does not load costs the player that level, not the game: the file's fault
// is reported once with its file and JSON path, the next level of the playing order is played
// to its end instead of an empty scene, and the summary line names the level passed over.

#include "ShippedGame.h"

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/SceneFile.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/GameSetup.h"
#include "render/QualitySettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tb::e2e {
namespace {

namespace fs = std::filesystem;

class BrokenContent : public ::testing::Test {
 protected:
  BrokenContent() {
    ShippedLevels();  // the app's registrations
    std::string pattern = (fs::temp_directory_path() / "tubular-broken-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root = pattern;
    content = root / "content";
    fs::copy(ContentPaths::Dir(), content, fs::copy_options::recursive);
    fs::create_directory(root / "data");
    Log::SetEchoToConsole(false);
    QualitySettings::Reset();
    Prefs::Use(PrefsStore::OpenFile(root / "data" / "prefs.json"));
  }
  ~BrokenContent() override {
    world.reset();
    Analytics::Use(nullptr);
    Prefs::Use(nullptr);
    QualitySettings::Reset();
    Log::SetEchoToConsole(true);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  /// Cuts the last `bytes` off a shipped file of the copy.
  void Truncate(const std::string& relative, size_t bytes) {
    const fs::path file = content / relative;
    fs::resize_file(file, fs::file_size(file) - bytes);
  }

  HeadlessLevelRun::Summary Play(int level) {
    GameOptions options;
    options.Level = level;
    EXPECT_TRUE(ApplyGameOptions(options, root / "data"));
    world = std::make_unique<World>();
    SceneFile::InstallSceneSource(*world, content);
    HeadlessLevelRun::Config config;
    config.Bot = true;
    return HeadlessLevelRun::Run(*world, config);
  }

  fs::path root, content;
  std::unique_ptr<World> world;
};

TEST_F(BrokenContent, ALevelFileThatDoesNotParseIsPassedOverForTheNextLevel) {
  ASSERT_GE(ShippedLevels().size(), 3u);
  ASSERT_EQ(ShippedLevels()[1].Name, "Level2");
  const std::string next = ShippedLevels()[2].Name;  // played instead
  Truncate("levels/Level2.json", 40);

  LogCapture log;
  const HeadlessLevelRun::Summary summary = Play(1);

  int fileLines = 0;
  for (const LogLine& line : log.Lines()) {
    if (line.Text.rfind("content/levels/Level2.json: ", 0) == 0) {
      ++fileLines;
      EXPECT_EQ(line.Level, LogLevel::Error);
      EXPECT_NE(line.Text.find("line "), std::string::npos) << "where the text stops being JSON: " << line.Text;
    }
  }
  EXPECT_EQ(fileLines, 1) << "the broken file is reported once";
  EXPECT_EQ(log.Count("LevelLoader: level template 1 (Level2) cannot be played: its template did not load; "
                      "playing level template 2 (" + next + ") instead"),
            1);

  EXPECT_EQ(summary.Level, 1) << "the saved level";
  EXPECT_EQ(summary.Template, next);
  EXPECT_EQ(summary.Outcome, "completed");
  ASSERT_EQ(summary.Skipped.size(), 1u);
  EXPECT_EQ(summary.Skipped[0].Index, 1);
  EXPECT_EQ(summary.Skipped[0].Template, "Level2");
  EXPECT_NE(summary.JsonLine().find(R"("frames":)" + std::to_string(summary.Frames) +
                                    R"(,"skipped":[{"index":1,"template":"Level2"}])"),
            std::string::npos)
      << summary.JsonLine();
}

}  // namespace
}  // namespace tb::e2e
