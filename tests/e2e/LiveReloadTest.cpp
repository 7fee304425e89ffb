// Live reload as a level author meets it: the shipped game runs headless on a copy of the
// content while its files are edited. A saved level restarts in place with the new piece; a
// saved piece reaches every level that places it; a save that fails its checks keeps the
// running level and puts its problems on the panel and the log; the next good save clears it.

#include "ShippedGame.h"

#include "app/LiveReload.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/PollingFileWatcher.h"
#include "engine/PrefsStore.h"
#include "engine/SceneFile.h"
#include "game/core/LevelComponent.h"
#include "game/core/Tag.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/GameSetup.h"
#include "platform/AppRunner.h"
#include "render/QualitySettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

namespace tb::e2e {
namespace {

namespace fs = std::filesystem;

enum class Watcher { System, Polling };
void PrintTo(Watcher w, std::ostream* out) { *out << (w == Watcher::System ? "system" : "polling"); }

// A piece added to Level1, high on the tube's wall where the rider on the floor never meets it.
constexpr const char* kGateAnchor = "   {\n    \"instance\": \"GoodGate\",\n    \"name\": \"GoodGate_45\",";
constexpr const char* kFreshGate =
    "   {\n    \"instance\": \"GoodGate\",\n    \"name\": \"FreshGate\",\n"
    "    \"onSpline\": {\"spline\": \"Track\", \"percent\": 0.5, \"angle\": 170, \"offset\": 0.0}\n   },\n";

class LiveReloadTest : public ::testing::TestWithParam<Watcher> {
 protected:
  LiveReloadTest() {
    ShippedLevels();  // the app's registrations
    std::string pattern = (fs::temp_directory_path() / "tubular-reload-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root = pattern;
    content = root / "content";
    fs::copy(ContentPaths::Dir(), content, fs::copy_options::recursive);
    fs::create_directory(root / "data");
    Log::SetEchoToConsole(false);
    QualitySettings::Reset();
    Prefs::Use(PrefsStore::OpenFile(root / "data" / "prefs.json"));
    GameOptions options;
    options.Level = 0;
    EXPECT_TRUE(ApplyGameOptions(options, root / "data"));
  }
  ~LiveReloadTest() override {
    world.reset();
    Analytics::Use(nullptr);
    Prefs::Use(nullptr);
    QualitySettings::Reset();
    Log::SetEchoToConsole(true);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  /// Starts the game with live reload and plays until Level1 is in the scene.
  void Start(Watcher kind = Watcher::System) {
    world = std::make_unique<World>();
    SceneFile::InstallSceneSource(*world, content);
    reload = &world->Service<LiveReload>();
    reload->Start(kind == Watcher::System ? LiveReload::OpenWatcher(content) : std::make_unique<PollingFileWatcher>(content, 0.05),
                  content);
    AppRunner::SetUpScreen(*world, 540, 1170, std::nullopt);
    ASSERT_TRUE(world->LoadSceneNow("boot"));
    ASSERT_TRUE(RunUntil([&] { return Level() && Level()->Name() == "Level1"; })) << "Level1 never started";
  }

  /// Plays frames (each followed by a short real pause, as a window's frames are) until `done`
  /// or `seconds` of wall time (generous: a sanitizer build on a busy machine is slow).
  bool RunUntil(const std::function<bool()>& done, double seconds = 60.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      world->Frame(1.0f / 60.0f);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  GameObject* Level() const { return world->FindWithTag(R::Tag::Level); }

  std::string Read(const std::string& relative) const {
    std::ifstream in(content / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// Saves `relative` with its one `from` replaced by `to`, as an editor saves it.
  void Replace(const std::string& relative, const std::string& from, const std::string& to) {
    std::string text = Read(relative);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << relative << " has no " << from;
    text.replace(at, from.size(), to);
    std::ofstream(content / relative, std::ios::binary | std::ios::trunc) << text;
  }

  fs::path root, content;
  std::unique_ptr<World> world;
  LiveReload* reload = nullptr;
};

TEST_P(LiveReloadTest, ASavedLevelRestartsInPlaceWithTheNewPiece) {
  Start(GetParam());
  ASSERT_EQ(world->Find("FreshGate"), nullptr);
  LogCapture log;
  Replace("levels/Level1.json", kGateAnchor, std::string(kFreshGate) + kGateAnchor);

  ASSERT_TRUE(RunUntil([&] { return world->Find("FreshGate") != nullptr; })) << "the new piece never appeared";
  EXPECT_EQ(reload->Reloads(), 1);
  EXPECT_EQ(reload->Refusals(), 0);
  ASSERT_EQ(world->FindObjectsWithTag(R::Tag::Level).size(), 1u) << "the level restarted, not added to";
  EXPECT_EQ(Level()->Name(), "Level1") << "the saved level plays again";
  EXPECT_TRUE(world->Find("FreshGate")->GetTransform().IsChildOf(Level()->GetTransform()));
  EXPECT_TRUE(reload->LastReloadMilliseconds().has_value());
  EXPECT_TRUE(log.ContainsFragment("Live reload: Level1 running from the saved files, "));
  EXPECT_EQ(reload->PanelText(), "");
}

INSTANTIATE_TEST_SUITE_P(Watchers, LiveReloadTest, ::testing::Values(Watcher::System, Watcher::Polling),
                         [](const ::testing::TestParamInfo<Watcher>& param) { return param.param == Watcher::System ? "System" : "Polling"; });

using LiveReload_ = LiveReloadTest;

TEST_F(LiveReload_, ASaveThatFailsItsChecksKeepsTheRunningLevelAndShowsWhy) {
  Start();
  Replace("levels/Level1.json", kGateAnchor, std::string(kFreshGate) + kGateAnchor);
  ASSERT_TRUE(RunUntil([&] { return world->Find("FreshGate") != nullptr; }));
  const std::string goodLevel = Read("levels/Level1.json");
  const std::string goodGate = Read("templates/skate/GoodGate.json");

  struct Broken {
    const char* Name;
    std::string File, From, To;
    std::string Shown;  ///< what the panel and the log must say
  };
  const std::vector<Broken> cases = {
      {"an unknown member", "levels/Level1.json", "\"name\": \"FreshGate\",", "\"name\": \"FreshGate\", \"bogus\": 3,",
       "content/levels/Level1.json: root.children"},
      {"text that stops being JSON", "levels/Level1.json", "\"name\": \"FreshGate\",", "\"name\": \"FreshGate\",,",
       "content/levels/Level1.json: line "},
      {"a piece that does not exist", "levels/Level1.json", "\"instance\": \"GoodGate\",\n    \"name\": \"FreshGate\"",
       "\"instance\": \"NoSuchPiece\",\n    \"name\": \"FreshGate\"", "\"NoSuchPiece\""},
      {"a broken piece the level places", "templates/skate/GoodGate.json", "\"type\": \"GateComponent\"", "\"type\": \"GateComponen\"",
       "content/templates/skate/GoodGate.json: "},
  };
  int refusals = 0, reloads = reload->Reloads();
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.Name);
    const Handle<GameObject> running(Level());
    LogCapture log;
    Replace(c.File, c.From, c.To);
    ASSERT_TRUE(RunUntil([&] { return reload->Refusals() == refusals + 1; })) << "the broken save was not refused";
    ++refusals;
    EXPECT_EQ(reload->Reloads(), reloads);
    EXPECT_EQ(Level(), running.Get()) << "the running level plays on, not restarted";
    EXPECT_NE(world->Find("FreshGate"), nullptr) << "as it was before the broken save";
    ASSERT_FALSE(reload->Problems().empty());
    EXPECT_NE(reload->PanelText().find(c.Shown), std::string::npos) << reload->PanelText();
    EXPECT_EQ(reload->PanelText().rfind("Not reloaded: ", 0), 0u) << reload->PanelText();
    bool logged = false;
    for (const LogLine& line : log.Lines()) logged = logged || (line.Level == LogLevel::Error && line.Text.find(c.Shown) != std::string::npos);
    EXPECT_TRUE(logged) << "the problem reaches the error log";
    // A restart (the player's button reloads the scene) plays the templates that ran, not the refused ones.
    world->LoadScene("game");
    ASSERT_TRUE(RunUntil([&] { return Level() && !running; }));
    EXPECT_NE(world->Find("FreshGate"), nullptr) << "the restarted level is the one that ran";
    EXPECT_NE(reload->PanelText(), "") << "the panel stays over the restarted level";

    // Saving the file right again restarts the level and clears the panel.
    std::ofstream(content / c.File, std::ios::binary | std::ios::trunc) << (c.File == "levels/Level1.json" ? goodLevel : goodGate);
    ASSERT_TRUE(RunUntil([&] { return reload->Reloads() == reloads + 1; })) << "the mended save was not loaded";
    ++reloads;
    EXPECT_EQ(reload->PanelText(), "");
    EXPECT_TRUE(reload->Problems().empty());
    ASSERT_TRUE(RunUntil([&] { return world->Find("FreshGate") != nullptr; }));
  }
}

TEST_F(LiveReload_, ASavedPieceReachesTheLevelThatPlacesIt) {
  Start();
  LogCapture log;
  // An editor's swap and backup files are passed over; a material is read at start only:
  // noted, nothing reloads.
  std::ofstream(content / "levels" / ".Level1.json.swp") << "swap";
  std::ofstream(content / "levels" / "Level1.json~") << "{";
  std::ofstream(content / "materials" / "Unused.json") << "{}";
  ASSERT_TRUE(RunUntil([&] { return log.ContainsFragment("Live reload: content/materials/Unused.json changed; it is read at the next start"); }));
  EXPECT_FALSE(RunUntil([&] { return reload->Reloads() + reload->Refusals() > 0; }, 0.5)) << "nothing to reload";
  EXPECT_FALSE(log.ContainsFragment("Level1.json~"));
  EXPECT_FALSE(log.ContainsFragment(".Level1.json.swp"));

  Replace("templates/skate/GoodGate.json", "\"children\": [", "\"children\": [\n   {\"name\": \"Sparkle\"},");
  ASSERT_TRUE(RunUntil([&] { return world->Find("Sparkle") != nullptr; })) << "the edited piece never reached the level";
  const std::vector<GameObject*> levels = world->FindObjectsWithTag(R::Tag::Level);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_TRUE(world->Find("Sparkle")->GetTransform().IsChildOf(levels[0]->GetTransform()));
  EXPECT_EQ(reload->Reloads(), 1);
}

TEST_F(LiveReload_, AProblemTheContentStartedWithBlocksOnlyASaveOfItsOwnFile) {
  Replace("levels/Level2.json", "\"name\": \"Track\",", "\"name\": \"Track\", \"bogus\": 1,");
  Start();
  Replace("levels/Level1.json", kGateAnchor, std::string(kFreshGate) + kGateAnchor);
  ASSERT_TRUE(RunUntil([&] { return reload->Reloads() + reload->Refusals() == 1; }));
  EXPECT_EQ(reload->Reloads(), 1) << "Level2's old problem is not Level1's: " << reload->PanelText();
  ASSERT_TRUE(RunUntil([&] { return world->Find("FreshGate") != nullptr; }));

  // Saving Level2 again, its problem still in it, is refused: the author sees it now.
  Replace("levels/Level2.json", "\"name\": \"Track\",", "\"name\": \"Track\", \"active\": true,");
  ASSERT_TRUE(RunUntil([&] { return reload->Refusals() == 1; }));
  EXPECT_NE(reload->PanelText().find("content/levels/Level2.json: "), std::string::npos) << reload->PanelText();
  EXPECT_NE(reload->PanelText().find("bogus"), std::string::npos) << reload->PanelText();
}

}  // namespace
}  // namespace tb::e2e
