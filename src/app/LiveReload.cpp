#include "app/LiveReload.h"

#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PollingFileWatcher.h"
#include "engine/SceneFile.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/core/LevelComponent.h"
#include "game/core/MessageBusStatic.h"
#include "game/flow/LevelChecker.h"
#include "platform/InotifyFileWatcher.h"

#include <fmt/format.h>

#include <algorithm>

namespace tb {

namespace fs = std::filesystem;

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// When `file` was saved, on the steady clock: its modification time seen from now. A file
// that is gone (removed, or renamed away) counts as changed now.
std::chrono::steady_clock::time_point SavedAt(const fs::path& file, std::chrono::steady_clock::time_point now) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(file, ec);
  if (ec) return now;
  const auto age = fs::file_time_type::clock::now() - written;
  if (age <= fs::file_time_type::clock::duration::zero()) return now;
  return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
}

}  // namespace

LiveReload::LiveReload(World& world) : _world(world) {}

LiveReload::~LiveReload() {
  if (_bound) MessageBusStatic::Bus().UnBind<GameEvents::LevelLoaded>(this, &LiveReload::OnLevelLoaded);
}

std::unique_ptr<FileWatcher> LiveReload::OpenWatcher(const fs::path& contentDir) {
  std::string error;
  if (std::unique_ptr<FileWatcher> watcher = InotifyFileWatcher::Open(contentDir, error)) return watcher;
  Log::Info("Live reload: {0}; polling the folder instead", error);
  return std::make_unique<PollingFileWatcher>(contentDir);
}

std::set<std::string> LiveReload::Keys(const std::vector<ContentError>& problems) {
  std::set<std::string> keys;
  for (const ContentError& e : problems) keys.insert(e.ToString());
  return keys;
}

void LiveReload::Start(std::unique_ptr<FileWatcher> watcher, const fs::path& contentDir) {
  _watcher = std::move(watcher);
  _contentDir = contentDir;
  // The content's problems as the game starts with them, found as a reload finds them.
  TemplateLibrary staged(_world);
  // Every scene here: the one a later reload plays is not known yet.
  _accepted = Keys(CheckSavedContent(staged, {}, true));
  _world.Service<TemplateLibrary>().Swap(staged);
  staged.Clear();
  if (!_bound) {
    MessageBusStatic::Bus().Bind<GameEvents::LevelLoaded>(this, &LiveReload::OnLevelLoaded);
    _bound = true;
  }
  Log::Info("Live reload: watching {0} ({1})", contentDir.string(), _watcher->Method());
}

LiveReload::Kind LiveReload::KindOf(const fs::path& file) const {
  if (file == _watcher->Folder()) return Kind::Content;
  const fs::path relative = file.lexically_relative(_watcher->Folder());
  if (relative.empty() || *relative.begin() == "..") return Kind::Other;
  const std::string name = file.filename().string();
  // Editors save beside the file: swap and lock files (".Level1.json.swp"), backups
  // ("Level1.json~"), temporaries renamed over the file once written ("Level1.json.tmp").
  if (name.empty() || name[0] == '.' || file.extension() != ".json") return Kind::Other;
  const fs::path top = *relative.begin();
  if (top == "scenes" || top == "levels" || top == "templates") return Kind::Content;
  return Kind::StartOnly;
}

void LiveReload::OnEndOfFrame() {
  if (!_watcher) return;
  const auto now = std::chrono::steady_clock::now();
  for (const fs::path& file : _watcher->TakeChanges()) {
    const Kind kind = KindOf(file);
    if (kind == Kind::Other) continue;
    if (kind == Kind::StartOnly) {
      Log::Info("Live reload: {0} changed; it is read at the next start", ContentPaths::DisplayName(file, _contentDir));
      continue;
    }
    const auto saved = SavedAt(file, now);
    _savedAt = _pending.empty() ? saved : std::max(_savedAt, saved);
    _pending.insert(file);
    _lastChange = now;
  }
  if (!_pending.empty() && Milliseconds(now - _lastChange) >= QuietSeconds * 1000.0) Reload();
}

std::optional<Json> LiveReload::ReadJson(const fs::path& file) {
  std::vector<ContentError> ignored;  // the loader has reported these already
  const ContentErrorSink sink{"", &ignored};
  std::optional<std::string> text = ContentJson::ReadFile(file, sink);
  if (!text) return std::nullopt;
  return ContentJson::Parse(*text, sink);
}

std::vector<ContentError> LiveReload::CheckSavedContent(TemplateLibrary& staged, const std::set<fs::path>& saved, bool everyScene) {
  // The level checker's checks, with the templates built once, in this World beside the
  // running set: the loader's problems for every file, then the game's own for the saved
  // files, the levels (which place the pieces) and the scene that plays. The other pieces
  // and scenes (the creatures' show scenes) cost a reload more than half a second and are
  // left to levelcheck.
  const SceneInfo* active = _world.ActiveScene();
  const auto checked = [&](const fs::path& file, const fs::path& dir) {
    if (saved.count(file) || dir == _contentDir / "levels") return true;
    if (dir != _contentDir / "scenes") return false;
    return everyScene || (active && ContentPaths::SceneFile(_contentDir, active->Name) == file);
  };
  std::vector<ContentError> problems = staged.LoadDirectories(ContentPaths::TemplateDirs(_contentDir), _contentDir);
  for (const fs::path& dir : ContentPaths::TemplateDirs(_contentDir)) {
    for (const fs::path& file : ContentPaths::JsonFilesUnder(dir)) {
      if (!checked(file, dir)) continue;
      std::optional<Json> doc = ReadJson(file);
      if (!doc || !doc->is_object()) continue;
      auto name = doc->find("template");
      auto root = doc->find("root");
      if (name == doc->end() || !name->is_string() || root == doc->end()) continue;
      if (GameObject* built = staged.Find(name->get<std::string>())) {
        LevelChecker::CheckTree(ContentPaths::DisplayName(file, _contentDir), *root, "root", *built, problems);
      }
    }
  }

  // Scenes name the templates through the World's library: the new set takes its place for
  // them (and stays there if nothing blocks the reload).
  _world.Service<TemplateLibrary>().Swap(staged);
  for (const fs::path& file : ContentPaths::JsonFilesUnder(_contentDir / "scenes")) {
    if (!checked(file, _contentDir / "scenes")) continue;
    std::optional<Json> doc = ReadJson(file);
    SceneFileResult built = SceneFile::LoadFile(_world, file, SceneFile::Build::Inert, _contentDir);
    problems.insert(problems.end(), built.Errors.begin(), built.Errors.end());
    const Json* objects = nullptr;
    if (doc && doc->is_object()) {
      if (auto it = doc->find("objects"); it != doc->end() && it->is_array()) objects = &*it;
    }
    if (built.Loaded && objects) {
      LevelChecker::CheckSceneObjects(ContentPaths::DisplayName(file, _contentDir), *objects, built.Roots, problems);
    }
    // Built inert only to be checked.
    for (GameObject* root : built.Roots) _world.Destroy(*root);
  }
  return problems;
}

void LiveReload::Reload() {
  const auto began = std::chrono::steady_clock::now();
  std::set<std::string> saved;
  for (const fs::path& file : _pending) saved.insert(ContentPaths::DisplayName(file, _contentDir));
  std::string names;
  for (const std::string& n : saved) names += (names.empty() ? "" : ", ") + n;

  TemplateLibrary staged(_world);
  const std::vector<ContentError> all = CheckSavedContent(staged, _pending, false);
  _pending.clear();
  _lastCheckMs = Milliseconds(std::chrono::steady_clock::now() - began);
  TemplateLibrary& live = _world.Service<TemplateLibrary>();

  // Problems of the saved files, and problems new anywhere (a piece whose edit breaks the
  // levels that place it), keep the running level. Old problems elsewhere do not: the game
  // started with them.
  std::vector<ContentError> blocking;
  for (const ContentError& e : all) {
    if (saved.count(e.File) || !_accepted.count(e.ToString())) blocking.push_back(e);
  }
  if (!blocking.empty()) {
    live.Swap(staged);  // the running set comes back
    staged.Clear();
    ++_refusals;
    _problems = blocking;
    for (const ContentError& e : blocking) Log::Error(e.ToString());
    Log::Error("Live reload: {0} not loaded: {1} problem{2}; the running level plays on", names, blocking.size(),
               blocking.size() == 1 ? "" : "s");
    _panel.Show(_world, blocking);
    return;
  }
  // The old set goes with the scene it served.
  staged.Clear();
  _accepted = Keys(all);
  _problems.clear();
  _panel.Hide();
  ++_reloads;

  const SceneInfo* active = _world.ActiveScene();
  if (!active || std::find(KeepScenes.begin(), KeepScenes.end(), active->Name) != KeepScenes.end()) {
    Log::Info("Live reload: {0} read again; the level starts with them", names);
    return;
  }
  const std::string scene = active->Name;
  Log::Info("Live reload: {0} read and checked in {1:.0f} ms; restarting the level", names, *_lastCheckMs);
  _awaitingLevel = _savedAt;
  _lastReloadMs.reset();
  if (!_world.LoadSceneNow(scene)) {
    _awaitingLevel.reset();
    Log::Error("Live reload: scene {0} could not be loaded again", scene);
  }
}

void LiveReload::OnLevelLoaded(GameEvents::LevelLoaded e) {
  if (!_awaitingLevel) return;
  const double ms = Milliseconds(std::chrono::steady_clock::now() - *_awaitingLevel);
  _awaitingLevel.reset();
  _lastReloadMs = ms;
  const LevelComponent* level = e.LevelComponent.Get();
  Log::Info("Live reload: {0} running from the saved files, {1:.0f} ms after the save",
            level ? level->GetGameObject().Name() : std::string("the level"), ms);
}

}  // namespace tb
