#pragma once
// Builds the object trees of one content file into a World: plain objects, instances of
// templates with their overrides, references by path, and placements on a spline. Scene files
// and template files share it (see SceneFile.h for the format).
//
// Building happens in two steps so that a reference may name an object further down the file:
// Build/BuildInto make every object, its components and their plain values and note the
// references and placements; Finish then sets the references and asks for the placements.

#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/FieldReader.h"
#include "engine/GameObject.h"

#include <functional>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

namespace tb {

class World;
class TemplateLibrary;
class ReferenceRemap;

/// Places `target` on the spline of `splineObject` as `placement` asks ({"spline", "percent",
/// "angle", "offset"}); false with `error` set when it cannot.
using PlacementResolver =
    std::function<bool(GameObject& target, GameObject& splineObject, const nlohmann::json& placement, std::string& error)>;

class ObjectTreeReader {
 public:
  /// How reference paths of the file start.
  enum class Scope {
    SceneRoots,    ///< "A/B": A is one of the file's root objects
    TemplateRoot,  ///< "A/B": A is a child of the template's root; "" or "." is the root
  };

  /// `asTemplates`: build template objects (they never run) instead of scene objects.
  ObjectTreeReader(World& world, TemplateLibrary& templates, const ContentErrorSink& errors, Scope scope, bool asTemplates,
                   PlacementResolver placement);
  ~ObjectTreeReader();

  /// Builds the object described by `json` (found at `path`) under `parent`, or as a root of
  /// the file when `parent` is null. Null when no object could be made (the error is noted).
  GameObject* Build(const Json& json, const std::string& path, Transform* parent);
  /// Fills `root`, a template's fresh root object, from its description.
  void BuildInto(GameObject& root, const Json& json, const std::string& path);
  /// Sets the noted references, then places the objects that asked for a spline position.
  void Finish();

  /// The root objects built, in file order.
  const std::vector<GameObject*>& Roots() const { return _roots; }

  /// Objects reached by `path` (names separated by '/') below `root`; "" and "." give `root`.
  /// At most two are returned: enough to tell a unique path from an ambiguous one.
  static std::vector<GameObject*> FindBelow(GameObject& root, std::string_view path);

 private:
  enum class Members { Object, InstanceRoot, Override };
  struct PendingPlacement {
    Handle<GameObject> Target;
    const Json* Value;  // inside the file's JSON, which outlives the reader
    std::string Path;
  };
  struct CopyState;

  GameObject& NewObject(const std::string& name, Transform* parent);
  GameObject* BuildAt(const Json& json, const std::string& path, Transform* parent, int depth);
  GameObject* BuildInstance(const Json& json, const std::string& path, Transform* parent, GameObject* into, int depth);
  void ReadMembers(GameObject& object, const Json& json, const std::string& path, int depth, Members kind);
  void ReadTag(GameObject& object, const Json& value, const std::string& path);
  void ReadLayer(GameObject& object, const Json& value, const std::string& path);
  void ReadPose(GameObject& object, const std::string& key, const Json& value, const std::string& objectPath);
  void ReadPlacement(GameObject& object, const Json& value, const std::string& path);
  void AddComponent(GameObject& object, const Json& json, const std::string& path);
  void PatchComponent(GameObject& object, const std::string& key, const Json& value, const std::string& path);
  bool ReadComponentFields(Component& component, const Json& json, const std::string& path, std::vector<std::string> reserved);
  GameObject& Copy(const GameObject& source, Transform* parent, GameObject* into, CopyState& state);
  std::vector<GameObject*> Resolve(std::string_view path);
  void ResolveReference(PendingReference& ref);
  void Place(PendingPlacement& placement);

  World& _world;
  TemplateLibrary& _templates;
  const ContentErrorSink& _errors;
  Scope _scope;
  bool _asTemplates;
  PlacementResolver _placement;
  std::vector<GameObject*> _roots;
  GameObject* _templateRoot = nullptr;
  std::vector<PendingReference> _references;
  std::vector<PendingPlacement> _placements;
  std::unordered_set<const Component*> _fieldsRead;
  // The remaps of the instances being copied, innermost last (an instance's overrides may
  // hold instances of their own), kept for their room: a creature is thousands of instances.
  std::vector<std::unique_ptr<ReferenceRemap>> _remaps;
  size_t _remapsInUse = 0;
  std::string _lastInstanced;              // the template the last instance was made of ...
  Handle<GameObject> _lastInstancedRoot;   // ... and its root  // each component's fields are read once (see PendingReference)
};

}  // namespace tb
