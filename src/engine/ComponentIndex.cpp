/*
 * Keeps one list of handles per type and sorts it only when it is read. Adding appends, marks the
 * list unordered and raises the version; the next Ordered call drops dead handles, builds a
 * hierarchy key for each component and sorts by those keys. Lookups then skip whatever is inactive
 * or being destroyed at that moment. Removing keeps the remaining order, so it needs no new sort.
 */
#include "engine/ComponentIndex.h"

#include "engine/GameObject.h"
#include "engine/World.h"

#include <algorithm>

namespace tb {

namespace {

// Where a component stands in the walk of World::WalkActive: its scene (the objects kept
// across loads first, then the loaded scenes in load order), then the sibling index of each
// object from the root down, then its place among the object's components.
std::vector<int> HierarchyKey(const World& world, const Component& component) {
  // Gathered from the object up to its root, then reversed so that the scene leads. The first
  // component of child 2 under root 4 in the first loaded scene collects 2, 4, 1 and ends as 1, 4,
  // 2, 0.
  std::vector<int> key;
  const GameObject& object = component.GetGameObject();
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) key.push_back(t->SiblingIndex());
  int scene = 0;
  if (object.Scene() != world.KeptSceneId()) {
    const std::vector<const SceneInfo*> loaded = world.LoadedScenes();
    const auto it = std::find_if(loaded.begin(), loaded.end(), [&](const SceneInfo* s) { return s->Id == object.Scene(); });
    // Loaded scenes count from 1 because 0 is the kept scene; an object whose scene is not in the
    // list sorts after them all.
    scene = 1 + static_cast<int>(it - loaded.begin());
  }
  key.push_back(scene);
  std::reverse(key.begin(), key.end());
  const auto& all = object.Components();
  key.push_back(static_cast<int>(std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.get() == &component; }) - all.begin()));
  return key;
}

}  // namespace

ComponentIndex::List* ComponentIndex::ListOf(const std::type_info& type, bool make) const {
  if (auto known = _listByInfo.find(&type); known != _listByInfo.end()) return known->second;
  List* list = nullptr;
  if (make) {
    list = &_lists[std::type_index(type)];
  } else if (auto it = _lists.find(std::type_index(type)); it != _lists.end()) {
    list = &it->second;
  }
  // The pointer stays good because map entries do not move when others are added. A missing list
  // is not remembered, so a later Add of that type is still found.
  if (list) _listByInfo.emplace(&type, list);
  return list;
}

void ComponentIndex::AddAs(const std::type_info& type, Component& component) {
  List& list = *ListOf(type, true);
  for (const Handle<Component>& h : list.Items) {
    if (h.Get() == &component) return;
  }
  list.Items.emplace_back(&component);
  list.Ordered = false;
  ++_version;
}

void ComponentIndex::RemoveAs(const std::type_info& type, Component& component) {
  List* list = ListOf(type, false);
  if (!list) return;
  auto& items = list->Items;
  // Entries whose component is gone without a Remove go too.
  const size_t before = items.size();
  items.erase(std::remove_if(items.begin(), items.end(), [&](const Handle<Component>& h) { return !h || h.Get() == &component; }), items.end());
  if (items.size() != before) ++_version;
}

ComponentIndex::List* ComponentIndex::Ordered(const std::type_info& type) const {
  List* found = ListOf(type, false);
  if (!found) return nullptr;
  List& list = *found;
  if (!list.Ordered) {
    list.Items.erase(std::remove_if(list.Items.begin(), list.Items.end(), [](const Handle<Component>& h) { return !h; }), list.Items.end());
    std::vector<std::pair<std::vector<int>, Handle<Component>>> keyed;
    keyed.reserve(list.Items.size());
    for (const Handle<Component>& h : list.Items) keyed.emplace_back(HierarchyKey(_world, *h), h);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) list.Items[i] = keyed[i].second;
    list.Ordered = true;
  }
  return &list;
}

Component* ComponentIndex::First(const std::type_info& type) const {
  if (const List* list = Ordered(type)) {
    for (const Handle<Component>& h : list->Items) {
      if (Component* c = h.Get(); c && Findable(*c)) return c;
    }
  }
  return nullptr;
}

}  // namespace tb
