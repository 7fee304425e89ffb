#include "game/flow/LevelLoader.h"

#include "engine/ContentJson.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "engine/WorldService.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"
#include "game/core/Progression.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/LevelChecker.h"

#include <filesystem>
#include <map>

#include <fmt/format.h>

namespace tb {

namespace {

namespace fs = std::filesystem;

/// The level checker's verdict on each level template the World was about to play, found once
/// and kept with the World so that its problems are reported once however often the level
/// comes round again.
class LevelTemplateChecks final : public WorldService {
 public:
  explicit LevelTemplateChecks(World&) {}

  /// The problems of template `root`, checked (and each written to the log) on the first call.
  const std::vector<ContentError>& Of(World& world, const GameObject& root) {
    auto [it, added] = _checked.try_emplace(&root);
    if (!added) return it->second;
    // The checks read the built tree; the file only tells where in it a problem was written,
    // so it is read again only for a level that has one (a shipped level has none).
    std::string fileName = world.Service<TemplateLibrary>().FileOf(root.Name());
    if (fileName.empty()) fileName = root.Name() + " (template)";
    std::vector<ContentError>& problems = it->second;
    GameObject& tree = const_cast<GameObject&>(root);
    LevelChecker::CheckTree(fileName, Json::object(), "root", tree, problems);
    if (!problems.empty()) {
      if (std::optional<Json> doc = SourceOf(fileName, root.Name())) {
        problems.clear();
        LevelChecker::CheckTree(fileName, (*doc)["root"], "root", tree, problems);
      }
    }
    for (const ContentError& e : problems) Log::Error(e.ToString());
    return it->second;
  }

 private:
  /// The text of file `fileName` (as messages name it, the content folder's own name first)
  /// when it lies in the game's content folder and still defines template `name`.
  static std::optional<Json> SourceOf(const std::string& fileName, const std::string& name) {
    const fs::path content = ContentPaths::Dir();
    const fs::path relative = fs::path(fileName).lexically_relative(content.filename());
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    std::vector<ContentError> ignored;  // the loader reported these at start-up
    const ContentErrorSink sink{"", &ignored};
    std::error_code ec;
    if (!fs::is_regular_file(content / relative, ec)) return std::nullopt;
    std::optional<std::string> text = ContentJson::ReadFile(content / relative, sink);
    std::optional<Json> doc = text ? ContentJson::Parse(*text, sink) : std::nullopt;
    if (!doc || !doc->is_object() || !doc->contains("root")) return std::nullopt;
    auto t = doc->find("template");
    if (t == doc->end() || !t->is_string() || t->get<std::string>() != name) return std::nullopt;
    return doc;
  }

  // Templates live as long as the World, so their roots stand for them.
  std::map<const GameObject*, std::vector<ContentError>> _checked;
};

}  // namespace

void LevelLoader::VisitFields(FieldVisitor& v) {
  v.Field("LevelPrefabs", LevelPrefabs);
  v.Field("LevelLoopStartLevel", LevelLoopStartLevel);
}

LevelLoader::Choice LevelLoader::ChooseTemplate(int level, int count, int loopStart) {
  Choice choice;
  if (level < 0) {
    choice.LevelMended = true;
    return choice;
  }
  if (level < count) {
    choice.Index = level;
    return choice;
  }
  // A loop start outside the list would leave every player past the last template without a
  // level for ever; the whole list loops instead.
  if (loopStart < 0 || loopStart >= count) {
    choice.LoopStartMended = true;
    loopStart = 0;
  }
  choice.Index = loopStart + (level - count) % (count - loopStart);
  return choice;
}

int LevelLoader::NextInOrder(int index, int count, int loopStart) {
  if (index + 1 < count) return index + 1;
  return loopStart >= 0 && loopStart < count ? loopStart : 0;
}

std::string LevelLoader::Unplayable(int index, std::string& name) const {
  const Handle<GameObject>& entry = LevelPrefabs[static_cast<size_t>(index)];
  if (const GameObject* root = entry.Get()) {
    name = root->Name();
    // A level that loaded but fails the level checks (each problem was reported with its file
    // and JSON path) would break in play: the player gets the next level instead.
    const std::vector<ContentError>& problems = GetWorld().Service<LevelTemplateChecks>().Of(GetWorld(), *root);
    if (problems.empty()) return "";
    return problems.size() == 1 ? "it fails a level check" : fmt::format("it fails {0} level checks", problems.size());
  }
  // An empty entry: the template it named did not load (its error was reported at start-up
  // with its file and JSON path), or it names none at all.
  name = GetWorld().Service<TemplateLibrary>().MissingTemplateOf(*this, entry);
  if (!name.empty()) return "its template did not load";
  name = "(missing)";
  return "the list names no template there";
}

void LevelLoader::LoadLevel() {
  if (GameObject* placed = GetWorld().FindWithTag(R::Tag::Level)) {
    Log::Info("There's level in scene. Don't load using LevelLoader");
    MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{SaveData::Progression::Load().CurrentLevel,
                                                         Handle<LevelComponent>(placed->GetComponent<LevelComponent>())});
    return;
  }
  SceneLoader();
}

void LevelLoader::SceneLoader() {
  const int level = SaveData::Progression::Load().CurrentLevel;
  const int count = static_cast<int>(LevelPrefabs.size());
  if (count == 0) {
    Log::Error("No level prefabs in LevelLoader");
    return;
  }
  const Choice choice = ChooseTemplate(level, count, LevelLoopStartLevel);
  if (choice.LevelMended) Log::Error("LevelLoader: saved level {0} is negative; playing the first level template", level);
  if (choice.LoopStartMended) {
    Log::Error("LevelLoader: LevelLoopStartLevel {0} is not a template index (0 to {1}); looping over every template", LevelLoopStartLevel,
               count - 1);
  }
  Log::Info("Load level from prefab {0}, level index: {1}", level, choice.Index);

  int index = choice.Index;
  std::vector<GameEvents::LevelSkipped> skipped;
  for (;;) {
    std::string name;
    std::string reason = Unplayable(index, name);
    if (reason.empty()) break;
    skipped.push_back({index, name, std::move(reason)});
    if (static_cast<int>(skipped.size()) == count) {
      Log::Error("LevelLoader: no level template can be played (the first, {0} ({1}): {2}); no level is loaded",
                 skipped[0].TemplateIndex, skipped[0].Template, skipped[0].Reason);
      return;
    }
    index = NextInOrder(index, count, LevelLoopStartLevel);
  }
  for (const GameEvents::LevelSkipped& s : skipped) {
    Log::Error("LevelLoader: level template {0} ({1}) cannot be played: {2}; playing level template {3} ({4}) instead",
               s.TemplateIndex, s.Template, s.Reason, index, LevelPrefabs[static_cast<size_t>(index)]->Name());
    MessageBusStatic::Bus().Send(s);
  }

  const GameObject* source = LevelPrefabs[static_cast<size_t>(index)].Get();
  // The level's components are created inside Instantiate, so they have bound their
  // LevelLoaded handlers before it is sent below.
  GameObject& levelObject = GetWorld().Instantiate(*source, source->GetTransform().LocalPosition(), source->GetTransform().LocalRotation());
  levelObject.SetName(source->Name());
  MessageBusStatic::Bus().Send(GameEvents::LevelLoaded{SaveData::Progression::Load().CurrentLevel,
                                                       Handle<LevelComponent>(levelObject.GetComponent<LevelComponent>())});
}

}  // namespace tb
