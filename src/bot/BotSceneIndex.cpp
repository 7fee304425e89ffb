#include "bot/BotSceneIndex.h"

#include "engine/ComponentIndex.h"
#include "engine/GameObject.h"
#include "engine/SplineComponent.h"
#include "engine/World.h"
#include "game/core/Tag.h"
#include "game/core/LevelComponent.h"
#include "game/flow/UIHandler.h"
#include "render/ui/Button.h"

namespace tb {

namespace {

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
  key.Objects = world.ObjectCount();
  if (const ComponentIndex* listed = world.FindService<ComponentIndex>()) key.Listed = listed->Version();
  for (const SceneInfo* scene : world.LoadedScenes()) key.Scenes.push_back(scene->Id);
  if (const SceneInfo* active = world.ActiveScene()) key.Scenes.push_back(-active->Id);
  return key;
}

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
  Walk(world);
  _key = std::move(key);
  _walked = true;
  ++_walks;
}

void BotSceneIndex::Gather(GameObject& object, bool underRail) {
  // A spline inside a rail piece is the rail's own, not a track to ride.
  underRail = underRail || object.CompareTag(R::Tag::Rail);
  for (SplineComponent* spline : object.GetComponents<SplineComponent>()) {
    if (!underRail) _tracks.emplace_back(spline);
  }
  for (LevelComponent* level : object.GetComponents<LevelComponent>()) _levels.emplace_back(level);
  for (Button* button : object.GetComponents<Button>()) _buttons.emplace_back(button);
  if (!_screens) {
    if (UIHandler* screens = object.GetComponent<UIHandler>()) _screens = screens;
  }
  if (object.CompareTag(R::Tag::Fail)) _fails.emplace_back(&object);
  if (object.CompareTag(R::Tag::Rail)) _rails.emplace_back(&object);
  if (object.CompareTag(R::Tag::Finish)) _finishes.emplace_back(&object);
  for (Transform* child : object.GetTransform().Children()) Gather(child->GetGameObject(), underRail);
}

void BotSceneIndex::Walk(const World& world) {
  // The objects kept across loads come first, as in the World's own walk; only the active
  // walk reaches them, so their roots are found there (it stops at the first other object).
  std::vector<GameObject*> keptRoots;
  world.WalkActive([&](GameObject& o) {
    if (o.Scene() != world.KeptSceneId()) return false;
    if (!o.GetTransform().Parent()) keptRoots.push_back(&o);
    return true;
  });
  for (GameObject* root : keptRoots) Gather(*root, false);
  for (const SceneInfo* scene : world.LoadedScenes()) {
    for (Transform* root : scene->Roots) Gather(root->GetGameObject(), false);
  }
}

std::vector<SplineComponent*> BotSceneIndex::Tracks() const { return ActiveComponents(_tracks); }

LevelComponent* BotSceneIndex::Level() const {
  const std::vector<LevelComponent*> levels = ActiveComponents(_levels);
  return levels.empty() ? nullptr : levels.front();
}

std::vector<Button*> BotSceneIndex::Buttons() const { return ActiveComponents(_buttons); }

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
