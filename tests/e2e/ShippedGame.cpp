/*
 * Gives each test a private game: a temporary data folder, preferences stored in it and a world
 * that loads the shipped scenes. The constructor sets up process-wide state (preferences, quality
 * settings, log echo) that the destructor puts back, so two of these must not be alive at once.
 * StartLevel has to succeed before a test looks for objects of the running level; RunUntil then
 * steps the same world in frames of 1/60 s.
 */
#include "ShippedGame.h"

#include "app/AppSetup.h"
#include "engine/ContentPaths.h"
#include "engine/HeadlessRunner.h"
#include "engine/Log.h"
#include "engine/PrefsStore.h"
#include "engine/SceneFile.h"
#include "game/core/GameManager.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/GameSetup.h"
#include "game/flow/UIHandler.h"
#include "platform/AppRunner.h"
#include "render/QualitySettings.h"

#include <cstdlib>

namespace tb::e2e {

const std::vector<LevelListEntry>& ShippedLevels() {
  // Built once per process, so the registrations run once too; the constructor calls this only for
  // that effect.
  static const std::vector<LevelListEntry> levels = [] {
    RegisterAppContent();
    std::string error;
    std::vector<LevelListEntry> out = ListLevels(ContentPaths::Dir(), error);
    if (!error.empty()) ADD_FAILURE() << error;
    return out;
  }();
  return levels;
}

std::string LevelTestName(const LevelListEntry& level) {
  std::string name = "L" + std::to_string(level.Index) + "_";
  // The cast matters because isalnum is undefined for negative char values. A level "A-b" with
  // index 3 becomes "L3_A_b".
  for (char c : level.Name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

ShippedGame::ShippedGame(int level) {
  ShippedLevels();
  std::string pattern = (std::filesystem::temp_directory_path() / "tubular-e2e-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so _dir can only be taken afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  _dir = pattern;
  Log::SetEchoToConsole(false);
  QualitySettings::Reset();
  Prefs::Use(PrefsStore::OpenFile(_dir / "prefs.json"));
  GameOptions options;
  options.Level = level;
  EXPECT_TRUE(ApplyGameOptions(options, _dir));
  _world = std::make_unique<World>();
  SceneFile::InstallSceneSource(*_world);
}

ShippedGame::~ShippedGame() {
  // The world goes first, while the preferences its objects may use are still in place.
  _world.reset();
  Analytics::Use(nullptr);
  Prefs::Use(nullptr);
  QualitySettings::Reset();
  Log::SetEchoToConsole(true);
  // With an error code, a failed removal cannot throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(_dir, ec);
}

HeadlessLevelRun::Summary ShippedGame::Play(bool bot, double timeout) {
  HeadlessLevelRun::Config config;
  config.Bot = bot;
  config.Timeout = timeout;
  return HeadlessLevelRun::Run(*_world, config);
}

bool ShippedGame::StartLevel() {
  AppRunner::SetUpScreen(*_world, 540, 1170, std::nullopt);
  if (!_world->LoadSceneNow("boot")) return false;
  // The level waits on its start screen for the first touch, as a player finds it.
  World& world = *_world;
  if (!RunUntil(
          [&world] {
            const UIHandler* screens = world.FindObjectOfType<UIHandler>();
            return screens && screens->WaitingForFirstTouch();
          },
          5.0f)) {
    return false;
  }
  ScriptedFinger finger(world);
  finger.PressAt(0.5f);
  // The condition is never met, so this just holds the finger down for one frame's time before the
  // release.
  RunUntil([] { return false; }, FrameTime());
  finger.Release();
  return RunUntil(
      [] {
        const GameManager* gm = GameManager::Instance().Get();
        return gm && gm->GetState() == GameStateEnum::Playing;
      },
      1.0f);
}

bool ShippedGame::RunUntil(const std::function<bool()>& done, float seconds) {
  return HeadlessRunner(*_world, FrameTime()).RunUntil(done, seconds);
}

GameObject* ShippedGame::At(const std::string& path) const {
  const auto slash = path.find('/');
  // For "UI/SafeArea/FailureScreen" the root is "UI" and the rest is looked up below it; without a
  // slash the whole path names the root.
  GameObject* root = _world->Find(path.substr(0, slash));
  if (!root || slash == std::string::npos) return root;
  Transform* t = root->GetTransform().Find(path.substr(slash + 1));
  return t ? &t->GetGameObject() : nullptr;
}

}  // namespace tb::e2e
