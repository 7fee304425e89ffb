// A level file that does not load, or loads but fails the level checks, costs the player that
// level, not the game: the file's fault is reported once with its file and JSON path, the next
// level of the playing order is played to its end instead of an empty scene (or a level that
// breaks in play), and the summary line names the level passed over.

#include "ShippedGame.h"

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/SceneFile.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/core/GameEvents.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/flow/GameSetup.h"
#include "render/QualitySettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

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
    ContentPaths::SetDir(content);  // the game's content folder, as the app's would be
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
    ContentPaths::SetDir({});
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  /// Replaces the one place of `from` in a shipped file of the copy with `to`.
  void Replace(const std::string& relative, const std::string& from, const std::string& to) {
    const fs::path file = content / relative;
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from << " is not unique";
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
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

TEST_F(BrokenContent, ALevelThatFailsItsChecksIsReportedOnceAndPassedOver) {
  ASSERT_GE(ShippedLevels().size(), 3u);
  ASSERT_EQ(ShippedLevels()[1].Name, "Level2");
  const std::string next = ShippedLevels()[2].Name;  // what is played instead
  // Valid JSON the loader takes, but a rider with two number modes at once.
  Replace("levels/Level2.json", R"("Use2048": false)", R"("Use2048": true)");

  LogCapture log;
  const HeadlessLevelRun::Summary summary = Play(1);
  EXPECT_EQ(summary.Template, next);
  EXPECT_EQ(summary.Outcome, "completed");
  ASSERT_EQ(summary.Skipped.size(), 1u);
  EXPECT_EQ(summary.Skipped[0].Index, 1);
  EXPECT_EQ(summary.Skipped[0].Template, "Level2");
  EXPECT_NE(summary.JsonLine().find(R"("skipped":[{"index":1,"template":"Level2"}])"), std::string::npos) << summary.JsonLine();

  // The same World comes back to the broken level: passed over again, its problem not repeated.
  SaveData::Progression progress;
  progress.CurrentLevel = 1;
  ASSERT_TRUE(SaveData::Progression::Save(progress));
  ASSERT_TRUE(world->LoadSceneNow(world->ActiveScene()->Name));
  std::string loaded;
  struct Listener {
    std::string* Name;
    void Heard(GameEvents::LevelLoaded e) { *Name = e.LevelComponent ? e.LevelComponent->GetGameObject().Name() : "(none)"; }
  } listener{&loaded};
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(&listener, &Listener::Heard);
  for (int i = 0; i < 10 && loaded.empty(); ++i) world->Frame(1.0f / 60.0f);
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(&listener, &Listener::Heard);
  EXPECT_EQ(loaded, next);

  int problemLines = 0;
  for (const LogLine& line : log.Lines()) {
    if (line.Text.rfind("content/levels/Level2.json: ", 0) != 0) continue;
    ++problemLines;
    EXPECT_EQ(line.Level, LogLevel::Error);
    EXPECT_NE(line.Text.find("root.children["), std::string::npos) << "the JSON path of the rider: " << line.Text;
    EXPECT_NE(line.Text.find("Use2048: expected one number mode, got both UseSkaterSize and Use2048"), std::string::npos) << line.Text;
  }
  EXPECT_EQ(problemLines, 1) << "the problem is reported once";
  EXPECT_EQ(log.Count("LevelLoader: level template 1 (Level2) cannot be played: it fails a level check; "
                      "playing level template 2 (" + next + ") instead"),
            2);
}

}  // namespace
}  // namespace tb::e2e
