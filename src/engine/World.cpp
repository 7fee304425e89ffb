#include "engine/World.h"

#include "engine/Log.h"
#include "engine/ObjectObserver.h"
#include "engine/ReferenceRemap.h"

#include <algorithm>
#include <cassert>

namespace tb {

namespace {
World* g_current = nullptr;

}  // namespace

// ============================================================================================
// Components and objects
// ============================================================================================

Transform& Component::GetTransform() const { return _gameObject->GetTransform(); }
World& Component::GetWorld() const { return _gameObject->GetWorld(); }
bool Component::IsActiveAndEnabled() const { return _enabled && _gameObject && _gameObject->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  const bool wasLive = IsActiveAndEnabled() && _created && !_destroying;
  _enabled = enabled;
  if (_gameObject) _gameObject->NotifyChanged();
  if (wasLive && !enabled) OnDisable();
}

GameObject::GameObject(World& world, std::string name) : _world(&world), _name(std::move(name)), _transform(*this) {}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
  assert(component && !component->_gameObject);
  component->_gameObject = this;
  Component& ref = *component;
  _components.push_back(std::move(component));
  NotifyChanged();
  _world->OnComponentAttached(ref);
  return ref;
}

void GameObject::NotifyChanged() {
  if (ObjectObserver* o = Observer()) o->OnObjectChanged(*this);
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("Layer {0} of {1} is outside 0..31; kept {2}", layer, _name, _layer);
    return;
  }
  if (_layer == layer) return;
  _layer = layer;
  NotifyChanged();
}

void GameObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  RefreshActiveInHierarchy();
  if (_activeInHierarchy && !IsTemplate()) _world->RunCreationOrQueue(*this);
}

void GameObject::RefreshActiveInHierarchy() {
  const Transform* parent = _transform.Parent();
  const bool was = _activeInHierarchy;
  const bool active = _activeSelf && (!parent || parent->GetGameObject()._activeInHierarchy);
  if (active != was) {
    _activeInHierarchy = active;
    NotifyChanged();
  }
  if (was && !_activeInHierarchy) {
    for (const auto& c : _components) {
      if (c->_created && c->_enabled && !c->_destroying) c->OnDisable();
    }
  }
  for (Transform* c : _transform.Children()) c->GetGameObject().RefreshActiveInHierarchy();
}

// ============================================================================================
// World
// ============================================================================================

World::World() {
  _previousCurrent = g_current;
  g_current = this;
  SceneData kept;
  kept.Info.Id = kKeptScene;
  kept.Info.Name = "KeepAcrossLoads";
  kept.Loaded = true;
  _scenes.push_back(std::move(kept));
}

World::~World() {
  // Every component hears its destruction (bus handlers are unbound there), while the
  // services it may talk to still exist; then the services go, then whatever is left.
  for (const SceneData& s : std::vector<SceneData>(_scenes)) DestroyScene(s.Info.Id);
  for (Transform* root : std::vector<Transform*>(_templateRoots)) Destroy(root->GetGameObject());
  FlushDestructions();
  _services.clear();
  _serviceIndex.clear();
  _physicsStepList.clear();
  _updateList.clear();
  _lateUpdateList.clear();
  _pendingStart.clear();
  while (!_objects.empty()) {
    _objects.pop_back();
  }
  if (g_current == this) g_current = _previousCurrent;
}

World& World::Current() {
  assert(g_current && "no World exists");
  return *g_current;
}

bool World::HasCurrent() { return g_current != nullptr; }

World::SceneData* World::FindScene(SceneId id) {
  for (auto& s : _scenes) {
    if (s.Info.Id == id) return &s;
  }
  return nullptr;
}

const World::SceneData* World::FindScene(SceneId id) const {
  for (const auto& s : _scenes) {
    if (s.Info.Id == id) return &s;
  }
  return nullptr;
}

std::vector<Transform*>& World::RootsOf(SceneId id) {
  if (id == kTemplateScene) return _templateRoots;
  SceneData* s = FindScene(id);
  assert(s);
  return s->Info.Roots;
}

const std::vector<Transform*>& World::RootTransforms(const GameObject& object) { return RootsOf(object.Scene()); }

SceneId World::TargetScene() const {
  if (_buildingScene >= 0) return _buildingScene;
  if (_activeScene >= 0) return _activeScene;
  return kKeptScene;  // nothing loaded yet (tests that build objects directly)
}

GameObject& World::NewObject(std::string name, Transform* parent, SceneId scene) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *object;
  ref._objectSlot = _objects.size();
  _objects.push_back(std::move(object));
  ref._scene = parent ? parent->GetGameObject().Scene() : scene;
  if (parent) {
    parent->_children.push_back(&ref._transform);
    ref._transform._parent = parent;
  } else {
    RootsOf(ref._scene).push_back(&ref._transform);
  }
  ref.RefreshActiveInHierarchy();
  if (_batchDepth > 0) _batchRoots.push_back(&ref);
  return ref;
}

GameObject& World::CreateObject(std::string name, Transform* parent) {
  return NewObject(std::move(name), parent, TargetScene());
}

GameObject& World::CreateTemplateObject(std::string name, Transform* parent) {
  assert(!parent || parent->GetGameObject().IsTemplate());
  return NewObject(std::move(name), parent, kTemplateScene);
}

void World::OnComponentAttached(Component& component) {
  ++_structureVersion;
  JoinTypeList(component);
  GameObject& o = component.GetGameObject();
  if (o.IsTemplate()) return;
  if (_batchDepth > 0) {
    // An object given several components in a row is listed once.
    if (_batchRoots.empty() || _batchRoots.back() != &o) _batchRoots.push_back(&o);
    return;
  }
  if (o.ActiveInHierarchy()) CreateComponents(o);
}

void World::BeginCreationBatch() { ++_batchDepth; }

void World::EndCreationBatch() {
  assert(_batchDepth > 0);
  if (--_batchDepth > 0) return;
  std::vector<GameObject*> roots;
  roots.swap(_batchRoots);
  // Hierarchy order: outermost objects first, each walked depth first. An object whose
  // ancestor is also in the list is reached through that ancestor. The list is marked on the
  // objects themselves (a count, since a batch closed inside a creation callback marks and
  // unmarks its own list meanwhile): a creature lists each of its thousands of voxels several
  // times, and asking a set about every ancestor of each cost more than creating them.
  for (GameObject* o : roots) ++o->_batchMarks;
  const GameObject* previous = nullptr;
  for (GameObject* o : roots) {
    // The same object listed again at once (made, then given its components) would only walk
    // a tree whose creation has already run.
    if (o == previous) continue;
    previous = o;
    bool underListed = false;
    for (Transform* p = o->GetTransform().Parent(); p; p = p->Parent()) {
      if (p->GetGameObject()._batchMarks > 0) {
        underListed = true;
        break;
      }
    }
    if (!underListed && !o->IsTemplate()) RunCreation(*o);
  }
  for (GameObject* o : roots) --o->_batchMarks;
}

void World::CreateComponents(GameObject& object) {
  // Index loop: OnCreate may add components to its own object.
  for (size_t i = 0; i < object._components.size(); ++i) {
    Component* c = object._components[i].get();
    if (c->_created || c->_destroying) continue;
    c->_created = true;
    ++_structureVersion;
    // Each frame list holds only the components whose type overrides its callback, sorted by
    // execution order, creation order within one order. A component without frame callbacks
    // has no first frame to wait for either.
    const uint32_t callbacks = c->OverriddenCallbacks();
    if (callbacks & Callbacks::Frame) {
      const int order = c->ExecutionOrder();
      if (callbacks & Callbacks::PhysicsStep) InsertByOrder(_physicsStepList, c, order);
      if (callbacks & Callbacks::Update) InsertByOrder(_updateList, c, order);
      if (callbacks & Callbacks::LateUpdate) InsertByOrder(_lateUpdateList, c, order);
      _pendingStart.push_back(c);
    }
    c->OnCreate();
  }
}

void World::InsertByOrder(std::vector<Component*>& list, Component* component, int order) {
  auto at = std::upper_bound(list.begin(), list.end(), order,
                             [](int o, const Component* other) { return o < other->ExecutionOrder(); });
  list.insert(at, component);
}

void World::RunCreationOrQueue(GameObject& root) {
  // Inside a creation batch nothing runs until every reference is set.
  if (_batchDepth > 0) {
    _batchRoots.push_back(&root);
  } else {
    RunCreation(root);
  }
}

void World::RunCreation(GameObject& root) {
  if (!root.ActiveInHierarchy() || root.IsDestroying()) return;
  CreateComponents(root);
  // Children may be added during the callbacks; an index walk sees them too.
  for (size_t i = 0; i < root._transform._children.size(); ++i) {
    RunCreation(root._transform._children[i]->GetGameObject());
  }
}

GameObject& World::Instantiate(const GameObject& source, Transform* parent) {
  if (source.IsTemplate() && _templateUse) _templateUse(source);
  BeginCreationBatch();
  ReferenceRemap remap;
  const SceneId scene = parent ? parent->GetGameObject().Scene() : TargetScene();

  GameObject& root = CopyTree(source, parent, scene, remap);
  if (!parent && source._transform._parent) {
    // A copy of a part of a live hierarchy starts where the original stands in the world.
    root._transform.SetPositionAndRotation(source._transform.Position(), source._transform.Rotation());
    root._transform.SetLocalScale(source._transform.LossyScale());
  }
  root._name += "(Clone)";
  remap.Apply();
  EndCreationBatch();
  return root;
}

GameObject& World::CopyTree(const GameObject& src, Transform* to, SceneId scene, ReferenceRemap& remap) {
  GameObject& dst = NewObject(src.Name(), to, scene);
  dst.CopyTagFrom(src);
  dst._layer = src._layer;
  dst._activeSelf = src._activeSelf;
  dst._transform._localPosition = src._transform._localPosition;
  dst._transform._localRotation = src._transform._localRotation;
  dst._transform._localScale = src._transform._localScale;
  dst.RefreshActiveInHierarchy();
  remap.AddObject(src, dst);
  dst.ReserveComponents(src._components.size());
  for (const auto& c : src._components) {
    if (c->_destroying) continue;
    remap.AddComponent(*c, dst.Attach(c->Clone()));
  }
  dst._transform._children.reserve(src._transform._children.size());
  for (Transform* child : src._transform._children) CopyTree(child->GetGameObject(), &dst._transform, scene, remap);
  return dst;
}

GameObject& World::Instantiate(const GameObject& source, Vec3 position, Quat rotation, Transform* parent) {
  // Place the copy before its creation runs, so creation callbacks see the final pose.
  BeginCreationBatch();
  GameObject& copy = Instantiate(source, parent);
  copy.GetTransform().SetPositionAndRotation(position, rotation);
  EndCreationBatch();
  return copy;
}

void World::Destroy(GameObject& object) {
  if (object._destroying) return;
  MarkDestroying(object);
  _destroyObjects.push_back(&object);
}

void World::MarkDestroying(GameObject& o) {
  o._destroying = true;
  for (auto& c : o._components) c->_destroying = true;
  o.NotifyChanged();
  for (Transform* child : o._transform._children) MarkDestroying(child->GetGameObject());
}

void World::Destroy(Component& component) {
  if (component._destroying) return;
  component._destroying = true;
  _destroyComponents.push_back(&component);
}

void World::DestroyImmediate(GameObject& object) {
  Destroy(object);
  FlushDestructions();
}

void World::DestroyImmediate(Component& component) {
  Destroy(component);
  FlushDestructions();
}

void World::Destroy(GameObject& object, float delay) {
  if (delay <= 0.0f) {
    Destroy(object);
    return;
  }
  _delayedDestroys.push_back({Handle<GameObject>(&object), _clock.TimeSinceStart + static_cast<double>(delay)});
}

void World::KeepAcrossLoads(GameObject& object) {
  GameObject& root = object.GetTransform().Root().GetGameObject();
  if (root.Scene() == kKeptScene || root.IsTemplate()) return;
  auto& roots = RootsOf(root.Scene());
  roots.erase(std::remove(roots.begin(), roots.end(), &root._transform), roots.end());
  RootsOf(kKeptScene).push_back(&root._transform);
  ++_structureVersion;
  ++_orderVersion;
  SetSceneRecursive(root, kKeptScene);
}

void World::SetSceneRecursive(GameObject& object, SceneId scene) {
  object._scene = scene;
  for (Transform* c : object._transform._children) SetSceneRecursive(c->GetGameObject(), scene);
}

void World::Reparent(GameObject& object, GameObject* parent) {
  ++_structureVersion;
  ++_orderVersion;
  Transform& t = object._transform;
  if (t._parent) {
    auto& siblings = t._parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &t), siblings.end());
  } else {
    auto& roots = RootsOf(object.Scene());
    roots.erase(std::remove(roots.begin(), roots.end(), &t), roots.end());
  }
  if (parent) {
    t._parent = &parent->_transform;
    parent->_transform._children.push_back(&t);
    if (parent->Scene() != object.Scene()) SetSceneRecursive(object, parent->Scene());
  } else {
    t._parent = nullptr;
    RootsOf(object.Scene()).push_back(&t);
  }
  const bool wasActive = object._activeInHierarchy;
  object.RefreshActiveInHierarchy();
  if (!wasActive && object._activeInHierarchy && !object.IsTemplate()) RunCreationOrQueue(object);
}

void World::SetSiblingIndex(GameObject& object, int index) {
  ++_structureVersion;
  ++_orderVersion;
  Transform& t = object._transform;
  auto& list = t._parent ? t._parent->_children : RootsOf(object.Scene());
  list.erase(std::remove(list.begin(), list.end(), &t), list.end());
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, &t);
}

// ============================================================================================
// Searches
// ============================================================================================

void Component::LeaveTypeList() {
  detail::LeavePeers(_typePeers, _typeSlot, [](Component& c) -> size_t& { return c._typeSlot; });
}

void World::JoinTypeList(Component& component) {
  const std::type_info& type = typeid(component);
  auto known = _liveByTypeInfo.find(&type);
  if (known == _liveByTypeInfo.end()) {
    const auto [it, inserted] = _liveByType.try_emplace(std::type_index(type));
    if (inserted) ++_typeVersion;
    known = _liveByTypeInfo.emplace(&type, &it->second).first;
  }
  detail::JoinPeers(*known->second, component, component._typePeers, component._typeSlot);
}

void GameObject::SetTagUnchecked(const std::string& tag) {
  if (_tag == tag && (_tagPeers || tag == "Untagged")) return;
  detail::LeavePeers(_tagPeers, _tagSlot, [](GameObject& o) -> size_t& { return o._tagSlot; });
  _tag = tag;
  if (tag != "Untagged") _world->JoinTagList(*this);
}

void GameObject::CopyTagFrom(const GameObject& other) {
  assert(other._world == _world);
  if (!other._tagPeers) {
    SetTagUnchecked(other._tag);
    return;
  }
  if (_tag == other._tag && _tagPeers) return;
  // The other object's list is the one of this tag: no need to look it up by name.
  detail::LeavePeers(_tagPeers, _tagSlot, [](GameObject& o) -> size_t& { return o._tagSlot; });
  _tag = other._tag;
  detail::JoinPeers(*other._tagPeers, *this, _tagPeers, _tagSlot);
}

GameObject::~GameObject() {
  detail::LeavePeers(_tagPeers, _tagSlot, [](GameObject& o) -> size_t& { return o._tagSlot; });
}

void World::JoinTagList(GameObject& object) {
  auto it = _liveByTag.find(object._tag);
  if (it == _liveByTag.end()) it = _liveByTag.emplace(object._tag, detail::PeerList<GameObject>{}).first;
  detail::JoinPeers(it->second, object, object._tagPeers, object._tagSlot);
}

std::vector<GameObject*> World::AllWithTag(std::string_view tag) const {
  const auto it = _liveByTag.find(tag);
  return it == _liveByTag.end() ? std::vector<GameObject*>{} : it->second.Items;
}

uint64_t World::TagChanges(std::string_view tag) const {
  const auto it = _liveByTag.find(tag);
  return it == _liveByTag.end() ? 0 : it->second.Changes;
}

bool World::InLoadedScene(const GameObject& object) const {
  const SceneData* scene = FindScene(object.Scene());
  return scene && scene->Loaded;
}

bool World::Findable(const GameObject& object) const { return object.ActiveInHierarchy() && InLoadedScene(object); }

std::vector<size_t> World::WalkKey(const GameObject& object, size_t componentPlace) const {
  // WalkActive's order: the scene's place, then the root's place among the scene's roots and
  // each child's among its siblings, then the component's place on its object. Places are
  // counted from one, so that the zero before the component's place sorts an object's own
  // components before those of its children.
  std::vector<size_t> key{componentPlace, 0};
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) key.push_back(static_cast<size_t>(t->SiblingIndex() + 1));
  const auto scene = std::find_if(_scenes.begin(), _scenes.end(), [&](const SceneData& s) { return s.Info.Id == object.Scene(); });
  key.push_back(static_cast<size_t>(scene - _scenes.begin()));
  std::reverse(key.begin(), key.end());
  return key;
}

void World::SortInWalkOrder(std::vector<GameObject*>& objects) const {
  if (objects.size() < 2) return;
  std::vector<std::pair<std::vector<size_t>, GameObject*>> keyed;
  keyed.reserve(objects.size());
  for (GameObject* o : objects) keyed.emplace_back(WalkKey(*o, 0), o);
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i) objects[i] = keyed[i].second;
}

World::TypeMatch& World::MatchOf(const std::type_info& type, bool (*isA)(const Component&)) const {
  auto known = _typeMatchesByInfo.find(&type);
  if (known == _typeMatchesByInfo.end()) known = _typeMatchesByInfo.emplace(&type, &_typeMatches[std::type_index(type)]).first;
  TypeMatch& match = *known->second;
  if (match.Version != _typeVersion) {
    match.Yes.clear();
    match.Unknown.clear();
    for (const auto& entry : _liveByType) match.Unknown.push_back(&entry.second);
    match.Version = _typeVersion;
  }
  // A type is learnt from any one of its components; one with none yet waits.
  for (size_t i = 0; i < match.Unknown.size();) {
    const detail::PeerList<Component>& list = *match.Unknown[i];
    if (list.Items.empty()) {
      ++i;
      continue;
    }
    if (isA(*list.Items.front())) match.Yes.push_back(&list);
    match.Unknown[i] = match.Unknown.back();
    match.Unknown.pop_back();
  }
  return match;
}

const std::vector<Component*>& World::SortedOfType(const std::type_info& type, bool (*isA)(const Component&)) const {
  TypeMatch& match = MatchOf(type, isA);
  OrderStamp now{_typeVersion, 0, match.Yes.size(), _orderVersion};
  for (const detail::PeerList<Component>* list : match.Yes) now.Changes += list->Changes;
  if (match.SortedAt != now) {
    // Every count in the stamp only grows, so an equal stamp means no T came or went and
    // nothing was moved in the hierarchy: the order taken last time still holds.
    std::vector<std::pair<std::vector<size_t>, Component*>> keyed;
    for (const detail::PeerList<Component>* list : match.Yes) {
      for (Component* c : list->Items) {
        const auto& all = c->GetGameObject()._components;
        const auto place = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == c; }) - all.begin();
        keyed.emplace_back(WalkKey(c->GetGameObject(), static_cast<size_t>(place)), c);
      }
    }
    std::sort(keyed.begin(), keyed.end());
    match.Sorted.clear();
    for (const auto& [key, c] : keyed) match.Sorted.push_back(c);
    match.SortedAt = now;
  }
  return match.Sorted;
}

void World::ListedWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
  if (tag == "Untagged") {
    WalkActive([&](GameObject& o) {
      if (o.CompareTag(tag)) out.push_back(&o);
      return true;
    });
    return;
  }
  const auto it = _liveByTag.find(tag);
  if (it == _liveByTag.end()) return;
  auto order = _tagOrders.find(tag);
  if (order == _tagOrders.end()) order = _tagOrders.emplace(std::string(tag), TagOrder{}).first;
  const OrderStamp now{0, it->second.Changes, 0, _orderVersion};
  if (order->second.SortedAt != now) {
    order->second.Sorted = it->second.Items;
    SortInWalkOrder(order->second.Sorted);
    order->second.SortedAt = now;
  }
  for (GameObject* o : order->second.Sorted) {
    if (Findable(*o)) out.push_back(o);
  }
}

void World::WalkFrom(Transform& t, const std::function<bool(GameObject&)>& visit, bool& go) const {
  GameObject& o = t.GetGameObject();
  if (!go || !o.ActiveInHierarchy()) return;
  if (!visit(o)) {
    go = false;
    return;
  }
  for (size_t i = 0; i < t._children.size() && go; ++i) WalkFrom(*t._children[i], visit, go);
}

void World::WalkActive(const std::function<bool(GameObject&)>& visit) const {
  bool go = true;
  for (const SceneData& s : _scenes) {
    if (!s.Loaded) continue;
    for (size_t i = 0; i < s.Info.Roots.size() && go; ++i) WalkFrom(*s.Info.Roots[i], visit, go);
  }
}

std::vector<Transform*> World::LoadedRoots() const {
  std::vector<Transform*> out;
  for (const SceneData& s : _scenes) {
    if (s.Loaded) out.insert(out.end(), s.Info.Roots.begin(), s.Info.Roots.end());
  }
  return out;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  if (tag == "Untagged") {
    GameObject* found = nullptr;
    WalkActive([&](GameObject& o) {
      if (o.CompareTag(tag)) found = &o;
      return found == nullptr;
    });
    return found;
  }
  std::vector<GameObject*> listed;
  ListedWithTag(tag, listed);
  return listed.empty() ? nullptr : listed.front();
}

std::vector<GameObject*> World::FindObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  ListedWithTag(tag, out);
  return out;
}

GameObject* World::Find(std::string_view name) const {
  GameObject* found = nullptr;
  WalkActive([&](GameObject& o) {
    if (o.Name() == name) found = &o;
    return found == nullptr;
  });
  return found;
}

// ============================================================================================
// Scenes
// ============================================================================================

void World::RegisterScene(const std::string& name, SceneBuilder builder) { _registeredScenes[name] = std::move(builder); }

void World::LoadScene(const std::string& name, LoadSceneMode mode) { _pendingLoads.push_back({name, mode}); }

bool World::IsSceneLoaded(std::string_view name) const {
  return std::any_of(_scenes.begin(), _scenes.end(),
                     [&](const SceneData& s) { return s.Loaded && s.Info.Id != kKeptScene && s.Info.Name == name; });
}

const SceneInfo* World::ActiveScene() const {
  const SceneData* s = FindScene(_activeScene);
  return s ? &s->Info : nullptr;
}

std::vector<const SceneInfo*> World::LoadedScenes() const {
  std::vector<const SceneInfo*> out;
  for (const auto& s : _scenes) {
    if (s.Loaded && s.Info.Id != kKeptScene) out.push_back(&s.Info);
  }
  return out;
}

void World::DestroyScene(SceneId id) {
  SceneData* s = FindScene(id);
  if (!s) return;
  for (Transform* root : std::vector<Transform*>(s->Info.Roots)) Destroy(root->GetGameObject());
}

bool World::LoadSceneNow(const std::string& name, LoadSceneMode mode) {
  if (_inCallbacks) {
    // Freeing a scene while a callback phase walks its components would pull the floor out
    // from under the walk: a load asked from game code waits for the end of the frame.
    Log::Error("Scene {0} was asked to load in the middle of a frame; it loads at the end of the frame", name);
    LoadScene(name, mode);
    return false;
  }
  SceneBuilder builder;
  if (auto it = _registeredScenes.find(name); it != _registeredScenes.end()) {
    builder = it->second;
  } else if (_sceneSource) {
    builder = _sceneSource;
  } else {
    Log::Error("Scene {0} cannot be loaded: no such scene", name);
    return false;
  }
  if (mode == LoadSceneMode::Single) {
    for (const SceneData& s : std::vector<SceneData>(_scenes)) {
      if (s.Info.Id != kKeptScene) DestroyScene(s.Info.Id);
    }
    FlushDestructions();
    _scenes.erase(std::remove_if(_scenes.begin(), _scenes.end(), [](const SceneData& s) { return s.Info.Id != kKeptScene; }),
                  _scenes.end());
    _activeScene = -1;
  }
  SceneData scene;
  scene.Info.Id = _nextSceneId++;
  scene.Info.Name = name;
  scene.Loaded = true;
  const SceneId id = scene.Info.Id;
  _scenes.push_back(std::move(scene));
  ++_structureVersion;
  ++_orderVersion;
  if (mode == LoadSceneMode::Single) {
    _activeScene = id;
    _clock.LevelLoadTime = _clock.TimeSinceStart;
  }

  const SceneId previousBuilding = _buildingScene;
  _buildingScene = id;
  BeginCreationBatch();
  const bool ok = builder(*this, name);
  if (!ok) {
    // A scene that failed half way must not run: drop what was built, uncreated.
    _batchRoots.clear();
    EndCreationBatch();
    DestroyScene(id);
    FlushDestructions();
    _scenes.erase(std::remove_if(_scenes.begin(), _scenes.end(), [&](const SceneData& s) { return s.Info.Id == id; }),
                  _scenes.end());
    if (_activeScene == id) _activeScene = -1;
    _buildingScene = previousBuilding;
    return false;
  }
  _buildingScene = previousBuilding;
  EndCreationBatch();
  return true;
}

// ============================================================================================
// Frame
// ============================================================================================

void World::AddService(std::type_index type, std::unique_ptr<WorldService> service) {
  WorldService* raw = service.get();
  auto at = std::upper_bound(_services.begin(), _services.end(), raw->Order(),
                             [](int order, const std::unique_ptr<WorldService>& s) { return order < s->Order(); });
  _services.insert(at, std::move(service));
  _serviceIndex[type] = raw;
}

// A callback may make a service (the first tween of a trigger callback makes the tween
// manager): the walk goes over the services as they were when it began, and a new one joins
// from the next walk on. The list walked is kept until a service is added, so that the
// several walks of a frame need not copy it each time.
template <typename Fn>
void World::ForEachService(Fn&& fn) {
  if (_serviceWalkBusy) {
    // A walk from inside a walk (a service's call running a frame phase) takes its own copy.
    std::vector<WorldService*> walk;
    walk.reserve(_services.size());
    for (auto& s : _services) walk.push_back(s.get());
    for (WorldService* s : walk) fn(*s);
    return;
  }
  if (_serviceWalk.size() != _services.size()) {
    _serviceWalk.clear();
    for (auto& s : _services) _serviceWalk.push_back(s.get());
  }
  _serviceWalkBusy = true;
  struct Done {
    bool& Busy;
    ~Done() { Busy = false; }
  } done{_serviceWalkBusy};
  for (WorldService* s : _serviceWalk) fn(*s);
}

template <typename Fn>
void World::ForEachLive(const std::vector<Component*>& list, Fn&& fn) {
  // Components made during the walk have not started and are skipped; destroyed ones stay
  // listed until the end of the frame. The walk goes over a copy because a new component
  // may be inserted before the walk's position (its execution order is lower).
  _walk.assign(list.begin(), list.end());
  for (Component* c : _walk) {
    if (c->_started && c->IsActiveAndEnabled()) fn(*c);
  }
}

void World::RunFirstFrames() {
  // A first-frame call may create components that are ready at once: run until none is left.
  bool progress = true;
  while (progress && !_pendingStart.empty()) {
    progress = false;
    std::vector<Component*> batch;
    batch.swap(_pendingStart);
    std::stable_sort(batch.begin(), batch.end(),
                     [](const Component* a, const Component* b) { return a->ExecutionOrder() < b->ExecutionOrder(); });
    for (size_t i = 0; i < batch.size(); ++i) {
      Component* c = batch[i];
      if (c->_destroying && !c->_gameObject) continue;
      if (c->IsActiveAndEnabled()) {
        c->_started = true;
        progress = true;
        c->OnFirstFrame();
      } else {
        _pendingStart.push_back(c);
      }
    }
  }
}

void World::RunFixedSteps(float scaledDelta) {
  _fixedAccumulator += static_cast<double>(std::min(scaledDelta, _clock.MaximumDeltaTime));
  const double step = _clock.FixedDeltaTime;
  // A hair of tolerance so that frames of exactly one step never skip a step to rounding.
  while (step > 0.0 && _fixedAccumulator >= step * (1.0 - 1e-6)) {
    _fixedAccumulator -= step;
    _clock.InFixedStep = true;
    _clock.DeltaTime = _clock.FixedDeltaTime;
    ForEachLive(_physicsStepList, [](Component& c) { c.OnPhysicsStep(); });
    ForEachService([&](WorldService& s) { s.OnFixedStep(_clock.FixedDeltaTime); });
    _clock.InFixedStep = false;
  }
  if (_fixedAccumulator < 0.0) _fixedAccumulator = 0.0;
  _clock.DeltaTime = _clock.FrameDeltaTime;
}

void World::Frame(float deltaTime) {
  World* previous = g_current;
  g_current = this;

  _clock.UnscaledDeltaTime = deltaTime;
  _clock.FrameDeltaTime = deltaTime * _clock.TimeScale;
  _clock.DeltaTime = _clock.FrameDeltaTime;
  _clock.SmoothDeltaTime = _clock.FrameCount == 0 ? _clock.DeltaTime
                                                   : _clock.SmoothDeltaTime + (_clock.DeltaTime - _clock.SmoothDeltaTime) * 0.2f;
  _clock.TimeSinceStart += static_cast<double>(_clock.DeltaTime);
  ++_clock.FrameCount;

  ForEachService([](WorldService& s) { s.OnBeginFrame(); });
  _input.BeginFrame();
  _inCallbacks = true;
  RunFirstFrames();
  RunFixedSteps(_clock.DeltaTime);
  ForEachLive(_updateList, [](Component& c) { c.OnUpdate(); });
  ForEachService([&](WorldService& s) { s.OnAfterUpdate(_clock.DeltaTime); });
  ForEachLive(_lateUpdateList, [](Component& c) { c.OnLateUpdate(); });
  ForEachService([](WorldService& s) { s.OnDraw(); });

  _inCallbacks = false;

  // End of frame: destructions, then a requested scene load.
  for (auto it = _delayedDestroys.begin(); it != _delayedDestroys.end();) {
    if (!it->Target) {
      it = _delayedDestroys.erase(it);
    } else if (_clock.TimeSinceStart >= it->At) {
      Destroy(*it->Target);
      it = _delayedDestroys.erase(it);
    } else {
      ++it;
    }
  }
  FlushDestructions();
  if (!_pendingLoads.empty()) {
    std::vector<PendingLoad> loads;
    loads.swap(_pendingLoads);
    for (const PendingLoad& l : loads) LoadSceneNow(l.Name, l.Mode);
  }
  ForEachService([](WorldService& s) { s.OnEndOfFrame(); });
  g_current = previous ? previous : this;
}

void World::FlushDestructions() {
  while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
    std::vector<GameObject*> objects;
    std::vector<Component*> components;
    objects.swap(_destroyObjects);
    components.swap(_destroyComponents);
    ++_structureVersion;

    // First every on-destruction call, while all the dying objects still exist.
    for (GameObject* o : objects) NotifyDestroyed(*o);
    for (Component* c : components) {
      if (c->_created) {
        c->_created = false;
        c->OnDestroyed();
      }
    }

    // Then forget them in the frame lists and free them.
    auto dying = [](Component* c) { return c->_destroying; };
    for (std::vector<Component*>* list : {&_physicsStepList, &_updateList, &_lateUpdateList}) {
      list->erase(std::remove_if(list->begin(), list->end(), dying), list->end());
    }
    _pendingStart.erase(std::remove_if(_pendingStart.begin(), _pendingStart.end(), dying), _pendingStart.end());
    for (Component* c : components) {
      GameObject& o = c->GetGameObject();
      if (o._destroying) continue;  // goes with its object below
      auto& list = o._components;
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }), list.end());
      o.NotifyChanged();
    }
    for (GameObject* o : objects) DestroyNow(*o);
  }
}

void World::NotifyDestroyed(GameObject& o) {
  // Index loops: an on-destruction call may add components or children, which hear it too.
  for (size_t i = 0; i < o._components.size(); ++i) {
    Component* c = o._components[i].get();
    if (c->_created) {
      c->_created = false;
      c->OnDestroyed();
    }
  }
  for (size_t i = 0; i < o._transform._children.size(); ++i) NotifyDestroyed(o._transform._children[i]->GetGameObject());
}

void World::FreeTree(GameObject& o) {
  // Children first (each still listed under its parent while it goes).
  for (Transform* c : std::vector<Transform*>(o._transform._children)) FreeTree(c->GetGameObject());
  o._transform._children.clear();
  const size_t index = o._objectSlot;
  assert(index < _objects.size() && _objects[index].get() == &o);
  if (index != _objects.size() - 1) {
    std::swap(_objects[index], _objects.back());
    _objects[index]->_objectSlot = index;
  }
  _objects.pop_back();
}

void World::DestroyNow(GameObject& object) {
  // Detach from the hierarchy, then free the subtree children first.
  Transform& t = object._transform;
  if (t._parent) {
    auto& siblings = t._parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &t), siblings.end());
    t._parent = nullptr;
  } else {
    auto& roots = RootsOf(object.Scene());
    roots.erase(std::remove(roots.begin(), roots.end(), &t), roots.end());
  }
  FreeTree(object);
}

}  // namespace tb
