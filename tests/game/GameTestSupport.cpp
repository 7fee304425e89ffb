#include "GameTestSupport.h"

#include "engine/ComponentRegistry.h"
#include "engine/HeadlessRunner.h"
#include "engine/SceneFile.h"
#include "game/core/MessageBusStatic.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/GameSetup.h"
#include "game/flow/JsonLinesAnalytics.h"
#include "render/QualitySettings.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderComponents.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"

namespace tb::test {

GameTest::GameTest() {
  Log::SetEchoToConsole(false);
  Prefs::Use(PrefsStore::InMemory());
  RegisterGameTags();
  Haptics::SetDevice(&haptics);
}

GameTest::~GameTest() {
  Haptics::SetDevice(nullptr);
  Prefs::Use(nullptr);
  Log::SetEchoToConsole(true);
}

std::vector<std::string>& LevelProbe::Journal() {
  static std::vector<std::string> journal;
  return journal;
}

void LevelProbe::OnCreate() {
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &LevelProbe::OnLevelLoaded);
  MessageBusStatic::Bus().Bind<GameEvents::Start>(this, &LevelProbe::OnStart);
}

void LevelProbe::OnDestroyed() {
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &LevelProbe::OnLevelLoaded);
  MessageBusStatic::Bus().UnBind<GameEvents::Start>(this, &LevelProbe::OnStart);
}

void LevelProbe::OnLevelLoaded(GameEvents::LevelLoaded m) {
  Journal().push_back("loaded " + std::to_string(m.Level) + (m.LevelComponent ? " with level" : " without level"));
}

void LevelProbe::OnStart(GameEvents::Start m) { Journal().push_back("start " + std::to_string(m.Level)); }

namespace fs = std::filesystem;

GameContentTest::GameContentTest() {
  RegisterEngineComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterGameComponents();
  RegisterGameAssets();
  ComponentRegistry::Register<LevelProbe>();
  LevelProbe::Journal().clear();

  // The shipped scenes with the fixture levels in place of the shipped ones.
  const fs::path shipped = fs::path(TUBULAR_CONTENT_DIR) / "scenes";
  fs::create_directories(content.Path() / "scenes");
  for (const char* scene : {"boot.json", "game.json"}) fs::copy_file(shipped / scene, content.Path() / "scenes" / scene);
  fs::copy(fs::path(TUBULAR_TEST_DIR) / "game" / "fixtures" / "levels", content.Path() / "levels", fs::copy_options::recursive);

  Prefs::Use(PrefsStore::OpenFile(data.Path() / "prefs.json"));
  QualitySettings::Reset();
  Analytics::Use(std::make_shared<JsonLinesAnalytics>(data.Path()));
  world = std::make_unique<World>();
  SceneFile::InstallSceneSource(*world, content.Path());
}

GameContentTest::~GameContentTest() {
  world.reset();
  Analytics::Use(nullptr);
  QualitySettings::Reset();
}

bool GameContentTest::RunUntil(const std::function<bool()>& done, float seconds) {
  HeadlessRunner runner(*world, frameTime);
  return runner.RunUntil(done, seconds);
}

GameObject* GameContentTest::At(const std::string& path) const {
  const auto slash = path.find('/');
  GameObject* root = world->Find(path.substr(0, slash));
  if (!root || slash == std::string::npos) return root;
  Transform* t = root->GetTransform().Find(path.substr(slash + 1));
  return t ? &t->GetGameObject() : nullptr;
}

void GameContentTest::Tap(const std::string& path) {
  GameObject* target = At(path);
  ASSERT_NE(target, nullptr) << path;
  auto* rect = target->GetComponent<RectTransform>();
  ASSERT_NE(rect, nullptr) << path;
  const Rect r = rect->ScreenRect();
  ScriptedFinger finger(*world);
  finger.PressAtPixels({r.X + r.Width * 0.5f, r.Y + r.Height * 0.5f});
  HeadlessRunner(*world, frameTime).Frames(2);
  finger.Release();
  HeadlessRunner(*world, frameTime).Frames(1);
}

std::string GameContentTest::LevelText() const {
  GameObject* label = At("UI/SafeArea/GamePlayScreen/Level");
  if (!label) return "(no label)";
  auto* text = label->GetComponent<UIText>();
  return text ? text->GetText() : "(no text)";
}

}  // namespace tb::test
