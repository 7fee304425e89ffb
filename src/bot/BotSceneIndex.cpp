/*
 * Refresh compares a key of change counters and scene ids with the stored one, and only on a
 * difference empties the lists and has Gather refill them. The lists hold handles, inactive
 * objects included, so the read methods filter at each call and follow what is shown or hidden
 * between gathers. Reads never refresh by themselves: before the first Refresh, or after Clear,
 * they give empty lists or null.
 */
#include "bot/BotSceneIndex.h"

#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/UIHandler.h"
#include "render/ui/Button.h"

#include <algorithm>

namespace tb {

namespace {

// Keeps the order of `list`, which Level relies on when it takes the first entry.
template <typename T>
std::vector<T*> ActiveComponents(const std::vector<Handle<T>>& list) {
  std::vector<T*> out;
  for (const Handle<T>& h : list) {
    if (T* c = h.Get(); c && !c->IsDestroying() && c->GetGameObject().ActiveInHierarchy()) out.push_back(c);
  }
  return out;
}

}  // namespace

BotSceneIndex::Key BotSceneIndex::KeyOf(const World& world) const {
  Key key;
  // Every type and tag that Gather reads needs its counter here, or its list would go stale until
  // some other entry changed.
  key.Changes = {world.TypeChanges<SplineComponent>(), world.TypeChanges<LevelComponent>(), world.TypeChanges<Button>(),
                 world.TypeChanges<UIHandler>(),
                 world.TagChanges(R::Tag::Fail), world.TagChanges(R::Tag::Rail), world.TagChanges(R::Tag::Finish),
                 world.OrderVersion()};
  for (const SceneInfo* scene : world.LoadedScenes()) key.Scenes.push_back(scene->Id);
  // The negated id makes a switch of the active scene alone change the key: with 3 and 5 loaded,
  // 3, 5, -5 becomes 3, 5, -3.
  if (const SceneInfo* active = world.ActiveScene()) key.Scenes.push_back(-active->Id);
  return key;
}

// Leaves _key as it is: with _walked false, Refresh gathers even when the keys match.
void BotSceneIndex::Clear() {
  _walked = false;
  _tracks.clear();
  _levels.clear();
  _fails.clear();
  _rails.clear();
  _finishes.clear();
  _buttons.clear();
  _screens = nullptr;
}

void BotSceneIndex::Refresh(const World& world) {
  Key key = KeyOf(world);
  if (_walked && key == _key) return;
  Clear();
  Gather(world);
  _key = std::move(key);
  _walked = true;
  ++_walks;
}

namespace {

// The objects of the loaded scenes among `objects`, once each, in hierarchy order.
std::vector<GameObject*> InScenes(const World& world, std::vector<GameObject*> objects) {
  // Sorting by address only brings duplicates together for unique; SortInWalkOrder sets the real
  // order afterwards. An object with two components of a type arrives twice, and Collect would
  // otherwise store four handles for it.
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const GameObject* o) { return !world.InLoadedScene(*o); }), objects.end());
  world.SortInWalkOrder(objects);
  return objects;
}

// The objects of the loaded scenes that hold a T, in hierarchy order.
template <typename T>
std::vector<GameObject*> HoldersOf(const World& world) {
  std::vector<GameObject*> objects;
  for (T* c : world.AllOfType<T>()) objects.push_back(&c->GetGameObject());
  return InScenes(world, std::move(objects));
}

template <typename T>
void Collect(const std::vector<GameObject*>& holders, std::vector<Handle<T>>& out) {
  for (GameObject* o : holders) {
    for (T* c : o->GetComponents<T>()) out.emplace_back(c);
  }
}

// The climb starts at the object itself, so a spline on the tagged object counts too.
bool UnderRail(const GameObject& object) {
  // A spline inside a rail piece is the rail's own, not a track to ride.
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
    if (t->GetGameObject().CompareTag(R::Tag::Rail)) return true;
  }
  return false;
}

}  // namespace

// Only appends, so Clear has to run first; _screens also keeps the null from there when no handler
// is found.
void BotSceneIndex::Gather(const World& world) {
  std::vector<GameObject*> trackHolders = HoldersOf<SplineComponent>(world);
  trackHolders.erase(std::remove_if(trackHolders.begin(), trackHolders.end(), [](const GameObject* o) { return UnderRail(*o); }), trackHolders.end());
  Collect(trackHolders, _tracks);
  Collect(HoldersOf<LevelComponent>(world), _levels);
  Collect(HoldersOf<Button>(world), _buttons);
  // The game's screens: the first handler in hierarchy order, shown or not.
  for (GameObject* o : HoldersOf<UIHandler>(world)) {
    if (UIHandler* screens = o->GetComponent<UIHandler>()) {
      _screens = screens;
      break;
    }
  }
  for (GameObject* o : InScenes(world, world.AllWithTag(R::Tag::Fail))) _fails.emplace_back(o);
  for (GameObject* o : InScenes(world, world.AllWithTag(R::Tag::Rail))) _rails.emplace_back(o);
  for (GameObject* o : InScenes(world, world.AllWithTag(R::Tag::Finish))) _finishes.emplace_back(o);
}

std::vector<SplineComponent*> BotSceneIndex::Tracks() const { return ActiveComponents(_tracks); }

LevelComponent* BotSceneIndex::Level() const {
  const std::vector<LevelComponent*> levels = ActiveComponents(_levels);
  return levels.empty() ? nullptr : levels.front();
}

std::vector<Button*> BotSceneIndex::Buttons() const { return ActiveComponents(_buttons); }

// Tests for destruction but not for activity, so hidden screens are still returned.
UIHandler* BotSceneIndex::Screens() const {
  UIHandler* screens = _screens.Get();
  return screens && !screens->IsDestroying() ? screens : nullptr;
}

std::vector<GameObject*> BotSceneIndex::ActiveOf(const std::vector<Handle<GameObject>>& objects) {
  std::vector<GameObject*> out;
  for (const Handle<GameObject>& h : objects) {
    if (GameObject* o = h.Get(); o && o->ActiveInHierarchy()) out.push_back(o);
  }
  return out;
}

}  // namespace tb
