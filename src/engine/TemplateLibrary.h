#pragma once
// The World's templates: pieces, characters and levels read from template files and kept as
// template object trees (they never run; the game instantiates copies). Content refers to a
// template by name, as {"template": "Name"} in a reference field or {"instance": "Name"} to
// place a copy.
//
// The files given to one Load call form a set whose templates may use each other in any
// order: every template's root object is made first, then each template is built, building
// the templates it instances on the way (a template that ends up instancing itself is a cycle
// and is reported). A later Load call may use the templates of earlier ones.

#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/GameObject.h"
#include "engine/WorldService.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class World;

class TemplateLibrary : public WorldService {
 public:
  /// A template file's text and the name messages give it.
  struct Source {
    std::string FileName;
    std::string Text;
  };

  explicit TemplateLibrary(World& world) : _world(world) {}
  ~TemplateLibrary() override;

  /// Templates whose file holds at least this many bytes (0: none) are read at load but built
  /// when first used (instanced, or named by a field that needs a component of their root):
  /// a level that fights no creature does not pay for building one. Their build problems are
  /// logged then.
  size_t BuildOnUseBytes = 0;

  /// Loads every .json file under the folders (any depth; a missing folder is skipped) as one
  /// set. Returns the problems found, each naming its file relative to `contentDir`.
  std::vector<ContentError> LoadDirectories(const std::vector<std::filesystem::path>& dirs,
                                            const std::filesystem::path& contentDir);
  /// Loads the files as one set.
  std::vector<ContentError> LoadFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& contentDir);
  /// Loads texts as one set (tools and tests).
  std::vector<ContentError> LoadSources(const std::vector<Source>& sources);

  /// Forgets every template, so that the files can be loaded again (live reload). Their
  /// objects are queued for destruction and go at the World's next flush (a scene load, the
  /// end of a frame); copies already instantiated are not touched.
  void Clear();
  /// Forgets template `name` and destroys its objects at once (between frames only; copies
  /// already instantiated are not touched): a file loaded on top of a kept set, taken off
  /// again. False when there is no such template.
  bool Unload(std::string_view name);
  /// Trades every template with `other`, a library of the same World: a set loaded on the
  /// side (live reload checks the saved files there) takes over, or goes back.
  void Swap(TemplateLibrary& other);

  /// What a template file says of its root object alone, read without building the template.
  struct RootOutline {
    bool Known = true;
    bool Active = true;                       ///< its "active" flag
    std::vector<std::string> ComponentTypes;  ///< the type names of its own components, in order
  };
  /// The outline of `root` while it is the root of a template waiting for its first use; null
  /// when it is anything else (built, being built, or a root the file makes an instance), so
  /// that the caller looks at the built tree instead.
  const RootOutline* WaitingOutline(const GameObject& root) const;

  /// The root of the template named `name`, or null.
  GameObject* Find(std::string_view name) const;
  /// The name messages give the file that defines template `name` ("content/levels/Level1.json";
  /// "" when there is no such template).
  std::string FileOf(std::string_view name) const;
  /// Every template name, sorted.
  std::vector<std::string> Names() const;

  /// For the file loader: the root of template `name`, built first when it is still waiting.
  /// Null when there is no such template, or (with `cycle` set to "A -> B -> A") when the
  /// template is being built further up, so that using it would instance it inside itself.
  GameObject* Require(std::string_view name, std::string& cycle);

  /// For the file loader: reference field `handle` of `owner` named template `name`, which
  /// does not exist (its file did not load, or no file defines it).
  void NoteMissing(Component& owner, const HandleBase& handle, std::string name);
  /// The template name that field `handle` of `owner` asked for and did not get; "" when the
  /// field is empty by choice (null) or was set.
  std::string MissingTemplateOf(const Component& owner, const HandleBase& handle) const;

 private:
  enum class State { Waiting, Building, Built };
  struct Entry {
    std::string FileName;
    Json Root;  // the root's description, kept until built
    std::string Text;  // or the whole file, read when built (a template built on first use)
    Handle<GameObject> Object;
    State Progress = State::Waiting;
    bool OnUse = false;  // built when first used, not at load
    RootOutline Outline;  // of a template built on first use, read at load
  };
  void Build(const std::string& name, Entry& entry);
  /// Builds the template that `object` belongs to when it waits for its first use.
  void BuildOnUse(const GameObject& object);

  struct MissingReference {
    Handle<Component> Owner;  // turns empty with the component, so a stale note never matches
    const HandleBase* Field = nullptr;
    std::string Name;
  };

  World& _world;
  std::map<std::string, Entry, std::less<>> _entries;
  std::vector<MissingReference> _missing;
  std::map<const GameObject*, std::string> _onUse;  // roots of the templates built on first use
  std::vector<std::string> _building;            // names being built, outermost first
  std::vector<ContentError>* _errors = nullptr;  // the current Load call's list
};

}  // namespace tb
