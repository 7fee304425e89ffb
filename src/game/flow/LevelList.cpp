/*
 * Loads the boot scene to learn which scene holds the game, then loads that scene and turns its
 * LevelLoader's prefab list into index, name and mode entries. Both scenes go into one scratch
 * World, after the templates. The mode text is worked out from the type names of the components in
 * a level's tree, so no level has to run. A failure on the way gives an empty list and a message
 * in error.
 */
#include "game/flow/LevelList.h"

#include "engine/ContentPaths.h"
#include "engine/SceneFile.h"
#include "engine/TemplateLibrary.h"
#include "engine/World.h"
#include "game/flow/AdditiveSceneLoader.h"
#include "game/flow/LevelLoader.h"

#include <fmt/format.h>

#include <functional>
#include <set>

namespace tb {

namespace {

/// Reads the bool fields of a component by name (the mode switches of the riders).
class BoolReader final : public NullFieldVisitor {
 public:
  void OnValue(const char* name, ValueRef value) override {
    // Values of other types are passed over, so the map ends up with bool fields only.
    if (auto* b = std::get_if<bool*>(&value)) Values[name] = **b;
  }
  std::map<std::string, bool> Values;
};

// Depth first, an object's own components before those of its children. The pointers are borrowed
// from the objects.
void CollectComponents(const GameObject& object, std::vector<Component*>& out) {
  for (const auto& c : object.Components()) out.push_back(c.get());
  for (const Transform* child : object.GetTransform().Children()) CollectComponents(child->GetGameObject(), out);
}

// The first match in root order wins, and the cast also accepts types derived from T. Null when no
// tree holds one.
template <typename T>
T* FindInTrees(const std::vector<GameObject*>& roots) {
  for (GameObject* root : roots) {
    std::vector<Component*> all;
    CollectComponents(*root, all);
    for (Component* c : all) {
      if (auto* t = dynamic_cast<T*>(c)) return t;
    }
  }
  return nullptr;
}

}  // namespace

std::string LevelModeOf(const GameObject& levelRoot) {
  std::vector<Component*> all;
  CollectComponents(levelRoot, all);
  std::set<std::string> types;
  std::string skateNumbers;
  for (Component* c : all) {
    types.insert(c->TypeName());
    if (std::string_view(c->TypeName()) == "SkateTubeController") {
      BoolReader reader;
      c->VisitFields(reader);
      // A switch the component did not report reads as false here, because operator[] adds a
      // missing name with that value. Use2048 is asked first, so it wins when both are set.
      skateNumbers = reader.Values["Use2048"] ? "2048 numbers" : reader.Values["UseSkaterSize"] ? "size numbers" : "board only";
    }
  }
  std::string mode;
  // The order decides for a tree with several controllers: skate comes before marble, cube and
  // skater.
  if (types.count("SkateTubeController")) {
    mode = "skate, " + skateNumbers;
  } else if (types.count("MarbleController")) {
    mode = "marble";
  } else if (types.count("CubeController")) {
    mode = "cube";
  } else if (types.count("PlayerController2") || types.count("PlayerController")) {
    mode = "skater";
  } else {
    mode = "no rider";
  }
  // The endings add up: a cube level with a VoxelObjectComponent and a CannonController reads
  // "cube, voxel ending, cannon ending".
  if (types.count("SkateLauncher") || types.count("VoxelObjectComponent")) mode += ", voxel ending";
  if (types.count("CannonController")) mode += ", cannon ending";
  return mode;
}

std::vector<LevelListEntry> ListLevels(const std::filesystem::path& contentDir, std::string& error) {
  // A scratch World that never runs a frame: every object in it is inert.
  World scratch;
  scratch.Service<TemplateLibrary>().LoadDirectories(ContentPaths::TemplateDirs(contentDir), contentDir);

  auto load = [&](const std::string& scene) -> std::optional<SceneFileResult> {
    std::optional<std::filesystem::path> file = ContentPaths::SceneFile(contentDir, scene);
    if (!file) {
      error = fmt::format("\"{0}\" is not a scene name", scene);
      return std::nullopt;
    }
    SceneFileResult result = SceneFile::LoadFile(scratch, *file, SceneFile::Build::Inert, contentDir);
    if (!result.Loaded) {
      error = result.Errors.empty() ? fmt::format("scene {0} cannot be read", scene) : result.Errors.front().ToString();
      return std::nullopt;
    }
    return result;
  };

  std::string gameScene = "game";
  {
    std::optional<SceneFileResult> boot = load("boot");
    if (!boot) return {};
    // Without a loader, or with an empty SingleScene, the name stays "game".
    if (auto* loader = FindInTrees<AdditiveSceneLoader>(boot->Roots); loader && !loader->SingleScene.empty()) {
      gameScene = loader->SingleScene;
    }
  }
  std::optional<SceneFileResult> game = load(gameScene);
  if (!game) return {};
  LevelLoader* loader = FindInTrees<LevelLoader>(game->Roots);
  if (!loader) {
    error = fmt::format("scene {0} has no LevelLoader", gameScene);
    return {};
  }
  std::vector<LevelListEntry> out;
  for (size_t i = 0; i < loader->LevelPrefabs.size(); ++i) {
    const GameObject* level = loader->LevelPrefabs[i].Get();
    // An empty entry still gets a line, so the printed index matches the position in LevelPrefabs.
    out.push_back({static_cast<int>(i), level ? level->Name() : "(missing)", level ? LevelModeOf(*level) : "-"});
  }
  return out;
}

std::string FormatLevelLine(const LevelListEntry& entry) { return fmt::format("{0}\t{1}\t{2}", entry.Index, entry.Name, entry.Mode); }

}  // namespace tb
