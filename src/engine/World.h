#pragma once
// The World owns every scene object, the loaded scenes and the services, and runs the frame.
//
// One frame (Frame), in this order:
//   input -> pending first-frame calls -> fixed steps of 0.02 s, as many as time owes (physics-
//   step callbacks, then the services' OnFixedStep: the physics world steps and reports its
//   events) -> frame update -> services' OnAfterUpdate (routines, owner timers, tweens) ->
//   late frame update -> services' OnDraw -> end of frame (destructions, then a requested
//   scene load).

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/WorldService.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tb {

class ReferenceRemap;

enum class LoadSceneMode { Single, Additive };

/// A loaded scene as the game sees it.
struct SceneInfo {
  SceneId Id = 0;
  std::string Name;
  std::vector<Transform*> Roots;
};

/// Builds a scene's objects into the World (objects made while it runs go to that scene).
/// Returns false when the scene could not be built (an error line says why).
using SceneBuilder = std::function<bool(World& world, const std::string& name)>;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The World the game's static facades (Time, Input, Screen) read: the newest one alive.
  static World& Current();
  static bool HasCurrent();

  // --- Objects ------------------------------------------------------------------------------
  /// Makes an empty, active object at the root of the target scene (the scene being built,
  /// else the active scene), or under `parent`.
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  /// Makes an object that belongs to no scene and never runs: a template's part.
  GameObject& CreateTemplateObject(std::string name, Transform* parent = nullptr);
  /// Deep copy of `source` and its subtree into the target scene (or under `parent`), with
  /// references inside the copied subtree pointing at the copies. Creation callbacks of the
  /// copy run during the call, in hierarchy order (when the copy is active).
  GameObject& Instantiate(const GameObject& source, Transform* parent = nullptr);
  GameObject& Instantiate(const GameObject& source, Vec3 position, Quat rotation, Transform* parent = nullptr);
  /// Called with a template's object before a copy of it is made, so that a template built on
  /// first use is built by then (the template library sets it; null: none).
  void SetTemplateUse(std::function<void(const GameObject&)> use) { _templateUse = std::move(use); }
  /// Builds `source` now when it is a template waiting for its first use, for a reader that
  /// looks into it without copying it (the level checker); anything else is left as it is.
  void PrepareTemplate(const GameObject& source) {
    if (source.IsTemplate() && _templateUse) _templateUse(source);
  }
  /// Queues the object and its subtree for destruction at the end of the frame.
  void Destroy(GameObject& object);
  /// Queues one component for destruction at the end of the frame.
  void Destroy(Component& component);
  /// Schedules destruction `delay` seconds from now (0: end of this frame).
  void Destroy(GameObject& object, float delay);
  /// Destroys an object (and its subtree) or a component at once, on-destruction calls
  /// included, together with anything else already queued. For authoring tools that edit
  /// templates or loaded models between frames; never call it from a frame's callbacks.
  void DestroyImmediate(GameObject& object);
  void DestroyImmediate(Component& component);
  /// Moves a root object (and its subtree) into the scene that survives scene loads.
  void KeepAcrossLoads(GameObject& object);

  /// While a batch is open, creation callbacks wait; closing the outermost batch runs them
  /// for everything made meanwhile, in hierarchy order. Loading files uses it so that every
  /// reference is set before any component runs.
  void BeginCreationBatch();
  void EndCreationBatch();

  // --- Searches (active objects of loaded scenes, in hierarchy order) ------------------------
  template <typename T>
  T* FindObjectOfType() const {
    // The first findable one, without listing the rest (searches a frame are common).
    for (Component* c : SortedOfType(typeid(T), &IsA<T>)) {
      if (Findable(*c)) return As<T>(c);
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (Component* c : SortedOfType(typeid(T), &IsA<T>)) {
      if (Findable(*c)) out.push_back(As<T>(c));
    }
    return out;
  }
  /// Every live component that is a T, on inactive objects and templates too, in no set order
  /// (for systems that keep their own list and filter it; see TypeChanges).
  template <typename T>
  std::vector<T*> AllOfType() const {
    std::vector<T*> out;
    for (const detail::PeerList<Component>* list : MatchOf(typeid(T), &IsA<T>).Yes) {
      for (Component* c : list->Items) out.push_back(dynamic_cast<T*>(c));
    }
    return out;
  }
  /// Moves whenever a component that is a T is attached or freed.
  template <typename T>
  uint64_t TypeChanges() const {
    uint64_t changes = _typeVersion;
    for (const detail::PeerList<Component>* list : MatchOf(typeid(T), &IsA<T>).Yes) changes += list->Changes;
    return changes;
  }
  /// Every live object tagged `tag` (not "Untagged"), inactive ones and templates too, in no
  /// set order; TagChanges moves whenever one is tagged, untagged or freed.
  std::vector<GameObject*> AllWithTag(std::string_view tag) const;
  uint64_t TagChanges(std::string_view tag) const;
  /// Moves whenever the walk's order may have changed: re-parenting, sibling order, scenes
  /// loaded or unloaded, objects kept across loads.
  uint64_t OrderVersion() const { return _orderVersion; }
  /// Whether `object` is met by WalkActive's walk when active: in a loaded scene, not a template.
  bool InLoadedScene(const GameObject& object) const;
  /// Puts `objects` in WalkActive's order.
  void SortInWalkOrder(std::vector<GameObject*>& objects) const;

  /// The first active object with `tag`, or null.
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;
  /// The first active object named `name`, or null.
  GameObject* Find(std::string_view name) const;
  /// Calls `visit` for every active object of the loaded scenes in hierarchy order until it
  /// returns false.
  void WalkActive(const std::function<bool(GameObject&)>& visit) const;

  // --- Scenes -------------------------------------------------------------------------------
  /// Registers a scene by name (tests and built-in scenes).
  void RegisterScene(const std::string& name, SceneBuilder builder);
  /// The builder for names that are not registered (the content loader).
  void SetSceneSource(SceneBuilder source) { _sceneSource = std::move(source); }
  /// Asks for a scene load at the end of this frame. Single replaces every loaded scene but
  /// the objects kept across loads; additive adds the scene beside them.
  void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  /// Loads a scene at once (start-up and tests), as at the end of a frame. Asked from inside
  /// a frame's callbacks it waits for the end of the frame instead (and returns false).
  bool LoadSceneNow(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  bool IsSceneLoaded(std::string_view name) const;
  /// The active scene: the one loaded last in single mode. Null before any load.
  const SceneInfo* ActiveScene() const;
  std::vector<const SceneInfo*> LoadedScenes() const;
  /// The scene that holds the objects kept across loads.
  SceneId KeptSceneId() const { return kKeptScene; }

  // --- Frame --------------------------------------------------------------------------------
  /// Runs one frame of `deltaTime` real seconds.
  void Frame(float deltaTime);
  Clock& GetClock() { return _clock; }
  const Clock& GetClock() const { return _clock; }
  InputState& GetInput() { return _input; }
  ScreenState& GetScreen() { return _screen; }
  const ScreenState& GetScreen() const { return _screen; }
  /// Asks the app to stop after this frame.
  void Quit() { _quitRequested = true; }
  bool QuitRequested() const { return _quitRequested; }

  /// The service of type T, made on first use.
  template <typename T>
  T& Service() {
    auto it = _serviceIndex.find(std::type_index(typeid(T)));
    if (it != _serviceIndex.end()) return static_cast<T&>(*it->second);
    auto s = std::make_unique<T>(*this);
    T& ref = *s;
    AddService(std::type_index(typeid(T)), std::move(s));
    return ref;
  }
  /// The service of type T if it exists, else null.
  template <typename T>
  T* FindService() const {
    auto it = _serviceIndex.find(std::type_index(typeid(T)));
    return it == _serviceIndex.end() ? nullptr : static_cast<T*>(it->second);
  }

  /// Every object of the World, templates included (for tools and tests).
  size_t ObjectCount() const { return _objects.size(); }
  /// Increases whenever a component is attached, created or destroyed, or the hierarchy's
  /// order changes (re-parenting, sibling order, scenes loaded, objects kept across loads):
  /// a system that keeps its own ordered list of components builds it again when this moved.
  /// Activity and enabled flags do not move it.
  uint64_t StructureVersion() const { return _structureVersion; }
  /// The roots of every loaded scene in the order WalkActive visits them, inactive ones too.
  std::vector<Transform*> LoadedRoots() const;

 private:
  friend class Transform;
  friend class GameObject;
  static constexpr SceneId kTemplateScene = 0;
  static constexpr SceneId kKeptScene = 1;

  struct SceneData {
    SceneInfo Info;
    bool Loaded = false;
  };

  GameObject& NewObject(std::string name, Transform* parent, SceneId scene);
  SceneData* FindScene(SceneId id);
  const SceneData* FindScene(SceneId id) const;
  std::vector<Transform*>& RootsOf(SceneId id);
  const std::vector<Transform*>& RootTransforms(const GameObject& object);
  void Reparent(GameObject& object, GameObject* parent);
  void SetSiblingIndex(GameObject& object, int index);
  void SetSceneRecursive(GameObject& object, SceneId scene);
  void OnComponentAttached(Component& component);
  void RunCreation(GameObject& root);
  void RunCreationOrQueue(GameObject& root);
  void CreateComponents(GameObject& object);
  void RunFirstFrames();
  void RunFixedSteps(float scaledDelta);
  template <typename Fn>
  void ForEachService(Fn&& fn);
  template <typename Fn>
  void ForEachLive(const std::vector<Component*>& list, Fn&& fn);
  static void InsertByOrder(std::vector<Component*>& list, Component* component, int order);
  GameObject& CopyTree(const GameObject& source, Transform* parent, SceneId scene, ReferenceRemap& remap);
  static void MarkDestroying(GameObject& object);
  static void NotifyDestroyed(GameObject& object);
  void FreeTree(GameObject& object);
  void FlushDestructions();
  void DestroyNow(GameObject& object);
  void DestroyScene(SceneId id);
  SceneId TargetScene() const;
  void AddService(std::type_index type, std::unique_ptr<WorldService> service);
  void WalkFrom(Transform& t, const std::function<bool(GameObject&)>& visit, bool& go) const;

  // The searches by type skip the walk: every live component is listed under its own type,
  // and which of those types are a T is learnt from one of each. The T are kept in walk order
  // until one comes or goes or the order of the scene changes, so that a search a frame costs
  // what the T cost, not what the scene does. `out` gets the findable ones in walk order.
  template <typename T>
  static bool IsA(const Component& c) {
    return dynamic_cast<const T*>(&c) != nullptr;
  }
  /// A component known to be a T; an interface beside Component needs the cross-cast.
  template <typename T>
  static T* As(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) {
      return static_cast<T*>(c);
    } else {
      return dynamic_cast<T*>(c);
    }
  }
  /// What a cached walk order was taken at: it holds while all of these stand still.
  struct OrderStamp {
    uint64_t Types = 0, Changes = 0, Lists = 0, Order = 0;
    bool operator==(const OrderStamp&) const = default;
  };
  struct TypeMatch {
    uint64_t Version = ~uint64_t{0};
    std::vector<const detail::PeerList<Component>*> Yes;      ///< lists of types that are a T
    std::vector<const detail::PeerList<Component>*> Unknown;  ///< lists that were empty when looked at
    std::optional<OrderStamp> SortedAt;
    std::vector<Component*> Sorted;  ///< every listed T in walk order, as of SortedAt
  };
  struct TagOrder {
    std::optional<OrderStamp> SortedAt;
    std::vector<GameObject*> Sorted;
  };
  TypeMatch& MatchOf(const std::type_info& type, bool (*isA)(const Component&)) const;
  /// Every live T (findable or not) in walk order; see Findable(const Component&).
  const std::vector<Component*>& SortedOfType(const std::type_info& type, bool (*isA)(const Component&)) const;
  /// A listed component that a search finds: not being destroyed, on a findable object.
  bool Findable(const Component& c) const { return !c.IsDestroying() && Findable(c.GetGameObject()); }
  void ListedWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
  void JoinTypeList(Component& component);
  void JoinTagList(GameObject& object);
  bool Findable(const GameObject& object) const;
  std::vector<size_t> WalkKey(const GameObject& object, size_t componentPlace) const;

  // Declared before the objects: a component or an object leaves its list when it is freed.
  std::unordered_map<std::type_index, detail::PeerList<Component>> _liveByType;
  uint64_t _typeVersion = 0;  ///< moves when a type is listed for the first time
  mutable std::unordered_map<std::type_index, TypeMatch> _typeMatches;
  // The same two tables by the address of the type's type_info, asked first: a type_index
  // hashes the type's whole name, and a creature attaches tens of thousands of components.
  // (Two type_infos of one type would only miss here and meet in the tables above.)
  std::unordered_map<const std::type_info*, detail::PeerList<Component>*> _liveByTypeInfo;
  mutable std::unordered_map<const std::type_info*, TypeMatch*> _typeMatchesByInfo;
  // By tag name, looked up by a view of it (the searches a frame name their tags as constants).
  struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
  };
  std::unordered_map<std::string, detail::PeerList<GameObject>, TagHash, std::equal_to<>> _liveByTag;
  mutable std::unordered_map<std::string, TagOrder, TagHash, std::equal_to<>> _tagOrders;
  uint64_t _orderVersion = 1;

  std::vector<std::unique_ptr<GameObject>> _objects;  // each knows its own place (_objectSlot)
  std::vector<SceneData> _scenes;
  std::vector<Transform*> _templateRoots;
  SceneId _nextSceneId = 2;
  SceneId _activeScene = -1;
  SceneId _buildingScene = -1;
  std::map<std::string, SceneBuilder, std::less<>> _registeredScenes;
  SceneBuilder _sceneSource;
  std::function<void(const GameObject&)> _templateUse;
  struct PendingLoad {
    std::string Name;
    LoadSceneMode Mode;
  };
  std::vector<PendingLoad> _pendingLoads;

  // Created components that override each frame callback, by execution order then creation.
  std::vector<Component*> _physicsStepList;
  std::vector<Component*> _updateList;
  std::vector<Component*> _lateUpdateList;
  std::vector<Component*> _walk;          // the copy of a list a callback phase walks
  std::vector<Component*> _pendingStart;  // created, first frame not yet run
  std::vector<GameObject*> _destroyObjects;
  std::vector<Component*> _destroyComponents;
  struct DelayedDestroy {
    Handle<GameObject> Target;
    double At;
  };
  std::vector<DelayedDestroy> _delayedDestroys;
  int _batchDepth = 0;
  std::vector<GameObject*> _batchRoots;

  std::vector<std::unique_ptr<WorldService>> _services;
  std::map<std::type_index, WorldService*> _serviceIndex;
  std::vector<WorldService*> _serviceWalk;  // the services as the last walk went over them
  bool _serviceWalkBusy = false;

  Clock _clock;
  double _fixedAccumulator = 0.0;
  InputState _input;
  ScreenState _screen;
  bool _quitRequested = false;
  bool _inCallbacks = false;
  uint64_t _structureVersion = 1;
  World* _previousCurrent = nullptr;
};

}  // namespace tb
