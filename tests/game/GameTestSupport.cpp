/*
 * Sets up and takes down the global services that the game's tests share, and drives a World the
 * way a player would. The base fixture swaps in test versions of prefs, haptics and logging. The
 * content fixture builds on it with a temp copy of the shipped scenes, file-backed prefs and
 * analytics, and a World that reads from that copy. Its helpers find objects by path, touch the
 * screen and step frames, keeping their progress in the World between calls.
 */
#include "GameTestSupport.h"

#include "engine/ComponentRegistry.h"
#include "engine/HeadlessRunner.h"
#include "engine/SceneFile.h"
#include "game/core/MessageBusStatic.h"
#include "game/flow/AnalyticsSdk.h"
#include "game/flow/GameSetup.h"
#include "game/flow/JsonLinesAnalytics.h"
#include "physics/PhysicsComponents.h"
#include "render/QualitySettings.h"
#include "render/RegisterUiComponents.h"
#include "render/RenderComponents.h"
#include "render/ui/RectTransform.h"
#include "render/ui/UIText.h"

#include <nlohmann/json.hpp>

namespace tb::test {

GameTest::GameTest() {
  Log::SetEchoToConsole(false);
  Prefs::Use(PrefsStore::InMemory());
  RegisterGameTags();
  Haptics::SetDevice(&haptics);
}

GameTest::~GameTest() {
  // The device pointer refers to a member of this fixture, so it is cleared here, while that
  // member still exists.
  Haptics::SetDevice(nullptr);
  Prefs::Use(nullptr);
  Log::SetEchoToConsole(true);
}

std::vector<std::string>& LevelProbe::Journal() {
  // One static list serves every probe and outlasts their worlds, so entries pile up across tests
  // until someone clears it, as the GameContentTest constructor does.
  static std::vector<std::string> journal;
  return journal;
}

void LevelProbe::OnCreate() {
  MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &LevelProbe::OnLevelLoaded);
  MessageBusStatic::Bus().Bind<GameEvents::Start>(this, &LevelProbe::OnStart);
}

void LevelProbe::OnDestroyed() {
  // Mirrors OnCreate binding for binding. The bus does not belong to the world, so a binding left
  // behind would call a destroyed probe.
  MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &LevelProbe::OnLevelLoaded);
  MessageBusStatic::Bus().UnBind<GameEvents::Start>(this, &LevelProbe::OnStart);
}

void LevelProbe::OnLevelLoaded(GameEvents::LevelLoaded m) {
  // Level 2 with a level component gives "loaded 2 with level".
  Journal().push_back("loaded " + std::to_string(m.Level) + (m.LevelComponent ? " with level" : " without level"));
}

void LevelProbe::OnStart(GameEvents::Start m) { Journal().push_back("start " + std::to_string(m.Level)); }

namespace fs = std::filesystem;

namespace {

// Points every LevelLoader in the tree at the given level templates.
void SetLevelPrefabs(nlohmann::ordered_json& node, const std::vector<std::string>& levels) {
  if (node.is_object()) {
    if (node.value("type", "") == "LevelLoader") {
      node["LevelPrefabs"] = nlohmann::ordered_json::array();
      // Each name becomes an object of its own: "Level1" is written as {"template": "Level1"}.
      for (const std::string& level : levels) node["LevelPrefabs"].push_back({{"template", level}});
    }
    if (node.value("type", "") == "PrefabHolder") {
      // The shared marble templates live beside the shipped levels; the fixture levels have
      // no marbles, so their copy of the scene names none.
      for (const char* field : {"Marble", "CannonProjectile", "MarbleDestroyFX"}) node.erase(field);
    }
    // Nor the crash's hit effect, a shared template as well.
    if (node.value("type", "") == "CrashEffect") node.erase("Effect");
    // Keys are added and erased above, before this loop, because ordered_json keeps its members in
    // a vector and changing them during the walk would invalidate the iterators.
    for (auto& [key, value] : node.items()) SetLevelPrefabs(value, levels);
  } else if (node.is_array()) {
    for (auto& value : node) SetLevelPrefabs(value, levels);
  }
}

}  // namespace

void CopyShippedScenes(const fs::path& contentDir, const std::vector<std::string>& levels) {
  const fs::path shipped = fs::path(TUBULAR_CONTENT_DIR) / "scenes";
  fs::create_directories(contentDir / "scenes");
  // copy_file throws if the target exists, so the content folder must not hold a boot.json yet.
  fs::copy_file(shipped / "boot.json", contentDir / "scenes" / "boot.json");
  std::ifstream in(shipped / "game.json");
  // The last two arguments make a syntax error throw and let the shipped file contain comments,
  // which the rewritten copy no longer has.
  nlohmann::ordered_json game = nlohmann::ordered_json::parse(in, nullptr, true, true);
  SetLevelPrefabs(game, levels);
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // function returns.
  std::ofstream(contentDir / "scenes" / "game.json") << game.dump(2);
}

void RegisterGameContentTypes() {
  RegisterEngineComponents();
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterGameComponents();
  RegisterGameAssets();
}

GameContentTest::GameContentTest() {
  RegisterGameContentTypes();
  ComponentRegistry::Register<LevelProbe>();
  LevelProbe::Journal().clear();

  // The shipped scenes with the fixture levels in place of the shipped ones.
  CopyShippedScenes(content.Path(), {"Level1", "Level2", "Level3"});
  fs::copy(fs::path(TUBULAR_TEST_DIR) / "game" / "fixtures" / "levels", content.Path() / "levels", fs::copy_options::recursive);

  // Takes over from the in-memory store that the base constructor has just installed.
  Prefs::Use(PrefsStore::OpenFile(data.Path() / "prefs.json"));
  QualitySettings::Reset();
  Analytics::Use(std::make_shared<JsonLinesAnalytics>(data.Path()));
  world = std::make_unique<World>();
  SceneFile::InstallSceneSource(*world, content.Path());
}

GameContentTest::~GameContentTest() {
  // The world goes first, so that whatever its objects do while being torn down still finds this
  // test's analytics; the prefs stay until the base destructor.
  world.reset();
  Analytics::Use(nullptr);
  QualitySettings::Reset();
}

bool GameContentTest::RunUntil(const std::function<bool()>& done, float seconds) {
  // With the default 5 s and 1/60 s frames this gives up after about 300 frames.
  HeadlessRunner runner(*world, frameTime);
  return runner.RunUntil(done, seconds);
}

GameObject* GameContentTest::At(const std::string& path) const {
  const auto slash = path.find('/');
  GameObject* root = world->Find(path.substr(0, slash));
  // For "UI/SafeArea/Level" the root is "UI" and the rest, "SafeArea/Level", is looked up below
  // it. A path without a slash names the root itself.
  if (!root || slash == std::string::npos) return root;
  Transform* t = root->GetTransform().Find(path.substr(slash + 1));
  return t ? &t->GetGameObject() : nullptr;
}

void GameContentTest::Tap(const std::string& path) {
  GameObject* target = At(path);
  // ASSERT leaves only this function, so after a failed Tap the calling test carries on.
  ASSERT_NE(target, nullptr) << path;
  auto* rect = target->GetComponent<RectTransform>();
  ASSERT_NE(rect, nullptr) << path;
  const Rect r = rect->ScreenRect();
  ScriptedFinger finger(*world);
  // A rectangle at X 100 with Width 40 is pressed at 120. The finger stays down for two frames,
  // and one more frame lets the world see the release.
  finger.PressAtPixels({r.X + r.Width * 0.5f, r.Y + r.Height * 0.5f});
  HeadlessRunner(*world, frameTime).Frames(2);
  finger.Release();
  HeadlessRunner(*world, frameTime).Frames(1);
}

void GameContentTest::TouchToStart() {
  ScriptedFinger finger(*world);
  finger.PressAt(0.5f);
  HeadlessRunner(*world, frameTime).Frames(1);
  finger.Release();
  HeadlessRunner(*world, frameTime).Frames(1);
}

std::string GameContentTest::LevelText() const {
  GameObject* label = At("UI/SafeArea/GamePlayScreen/Level");
  // The bracketed texts stand in for a null result, so a failed comparison prints which part was
  // not found.
  if (!label) return "(no label)";
  auto* text = label->GetComponent<UIText>();
  return text ? text->GetText() : "(no text)";
}

}  // namespace tb::test
