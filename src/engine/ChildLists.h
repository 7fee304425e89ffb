#pragma once
// What a search of an object's active children for a T finds, every frame, without the
// search: a piece or a rider is dozens of objects (its visuals), and the search costs more than
// what the autopilot then does with the few T it finds. Each object's T are gathered once,
// shown or not, in the search's order, and each read keeps those a search would find now;
// they are gathered again when a T came or went or the scene's order changed.

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/World.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tb {

template <typename T>
class ChildLists {
 public:
  /// Appends to `out` the T of `object` and its active children, not being destroyed, in the
  /// order GetComponentsInChildren<T>() gives them.
  void Of(const World& world, const GameObject& object, std::vector<T*>& out) {
    for (const Handle<T>& h : Kept(world, object)) {
      if (T* c = h.Get(); c && Found(*c)) out.push_back(c);
    }
  }
  /// The first of them (GetComponentInChildren<T>()), or null.
  T* First(const World& world, const GameObject& object) {
    for (const Handle<T>& h : Kept(world, object)) {
      if (T* c = h.Get(); c && Found(*c)) return c;
    }
    return nullptr;
  }
  /// Forgets everything.
  void Clear() { _lists.clear(); }

 private:
  struct List {
    Handle<GameObject> Object;
    std::vector<Handle<T>> Found;
  };

  static bool Found(const T& c) { return !c.IsDestroying() && c.GetGameObject().ActiveInHierarchy(); }

  const std::vector<Handle<T>>& Kept(const World& world, const GameObject& object) {
    const std::array<uint64_t, 2> key{world.TypeChanges<T>(), world.OrderVersion()};
    if (key != _key) {
      _lists.clear();
      _key = key;
    }
    auto [it, fresh] = _lists.try_emplace(&object);
    List& list = it->second;
    // An object made where a freed one was is another object.
    if (fresh || list.Object.Get() != &object) {
      list.Object = Handle<GameObject>(const_cast<GameObject*>(&object));
      list.Found.clear();
      for (T* c : object.GetComponentsInChildren<T>(true)) list.Found.emplace_back(c);
    }
    return list.Found;
  }

  std::unordered_map<const GameObject*, List> _lists;
  std::array<uint64_t, 2> _key{};
};

}  // namespace tb
