/*
 * Checks how game events on the message bus become analytics reports, and how those reports are
 * written to disk. The first group sends events by hand through an AnalyticsManager and compares
 * the complete list kept by an in-memory back end, so extra, lost or reordered reports all fail.
 * The second group calls the JSON lines back end directly, once in a temporary folder and once
 * with a path that cannot be written. The back end in use is global, so the fixture sets it before
 * creating the manager and clears it at the end.
 */
#include "GameTestSupport.h"

#include "game/core/MessageBusStatic.h"
#include "game/flow/AnalyticsManager.h"
#include "game/flow/InMemoryAnalytics.h"
#include "game/flow/JsonLinesAnalytics.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tb {
namespace {

using namespace GameEvents;
using Entry = InMemoryAnalytics::Entry;

struct AnalyticsTest : test::GameTest {
  std::shared_ptr<InMemoryAnalytics> sdk = std::make_shared<InMemoryAnalytics>();
  World world;
  MessageBus& bus = MessageBusStatic::Bus();
  AnalyticsTest() {
    Analytics::Use(sdk);
    world.CreateObject("Analytics").AddComponent<MyGame::AnalyticsManager>();
  }
  ~AnalyticsTest() override { Analytics::Use(nullptr); }
};

TEST_F(AnalyticsTest, ReportsEachAttemptsProgressWithItsLevelNumber) {
  bus.Send(LevelLoaded{0, {}});
  bus.Send(Start{0});
  bus.Send(Completed{0});
  bus.Send(Completed{0});  // a second sender completing the same attempt
  bus.Send(Failed{0});     // a failure after the completion is still a failure
  bus.Send(LevelLoaded{1, {}});
  bus.Send(Completed{1});  // a new attempt may complete again
  bus.Send(Start{1});
  bus.Send(Completed{1});  // Start clears the guard too
  bus.Send(Restart{1});
  bus.Send(Continue{});    // nothing of its own
  // "started" comes from LevelLoaded, not from Start, which only lets the level complete again.
  // That is why "started 1" stands before both completions of level 1. Restart is reported as
  // "revived".
  EXPECT_EQ(sdk->Reports(), (std::vector<Entry>{{"started", 0},
                                                {"completed", 0},
                                                {"failed", 0},
                                                {"started", 1},
                                                {"completed", 1},
                                                {"completed", 1},
                                                {"revived", 1}}));
}

TEST_F(AnalyticsTest, TheBridgeSurvivesSceneLoadsAndKeepsItsPlaceFirstInLine) {
  // The loader creates nothing, so an Analytics object found after two loads must be the one that
  // was there before.
  world.RegisterScene("game", [](World&, const std::string&) { return true; });
  world.LoadSceneNow("game");
  world.LoadSceneNow("game");
  ASSERT_NE(world.Find("Analytics"), nullptr);
  bus.Send(Failed{3});
  EXPECT_EQ(sdk->Reports(), (std::vector<Entry>{{"failed", 3}}));
}

TEST(JsonLinesAnalyticsTest, AppendsOneLinePerReportToAPrivateFile) {
  test::TempDir dir;
  {
    // The first writer goes out of scope before the second opens the same folder, as in two runs
    // of the game.
    auto sdk = std::make_shared<JsonLinesAnalytics>(dir.Path());
    sdk->ReportLevelStarted(0);
    // 2147483648 is one more than a signed 32-bit integer holds, so the level must stay 64 bits
    // wide all the way into the file.
    sdk->ReportLevelFailed(2147483648LL);
  }
  auto again = std::make_shared<JsonLinesAnalytics>(dir.Path());
  again->ReportLevelRevived(5);
  const auto lines = test::ReadLines(dir.Path() / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 3u) << "a later run appends";
  const auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first.at("report"), "started");
  EXPECT_EQ(first.at("level"), 0);
  EXPECT_EQ(nlohmann::json::parse(lines[1]).at("level"), 2147483648LL);
  EXPECT_EQ(nlohmann::json::parse(lines[2]).at("report"), "revived");
  struct stat info {};
  ASSERT_EQ(::stat((dir.Path() / "analytics.jsonl").c_str(), &info), 0);
  // 0600 lets the owner read and write and gives group and others no access.
  EXPECT_EQ(info.st_mode & 0777u, 0600u);
}

TEST(JsonLinesAnalyticsTest, AFolderThatCannotBeWrittenCostsTheReportsNotTheGame) {
  LogCapture log;
  Log::SetEchoToConsole(false);
  auto sdk = std::make_shared<JsonLinesAnalytics>("/nonexistent/folder");
  bool ready = false;
  sdk->SetOnReady([&] { ready = true; });
  World world;
  sdk->Initialize();
  // The ready callback is expected once a frame has run after Initialize.
  world.Frame(0.01f);
  sdk->ReportLevelStarted(1);
  sdk->ReportLevelStarted(2);
  EXPECT_TRUE(ready) << "the game must not wait for ever for a broken back end";
  EXPECT_EQ(log.Lines().size(), 1u) << "one error line, not one per report";
  Log::SetEchoToConsole(true);
}

}  // namespace
}  // namespace tb
