#pragma once
// The live components of the types that list themselves here, so that whoever looks for them
// (the autopilot, a planner) finds them without walking the scene every frame. A type takes
// part by calling Add in its OnCreate and Remove in its OnDestroyed:
//
//   void GateComponent::OnCreate() { GetWorld().Service<ComponentIndex>().Add(*this); }
//
// Find gives what World::FindObjectsOfType gives for such a type: the components whose
// objects are active in the hierarchy and not being destroyed, in hierarchy order.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/WorldService.h"

#include <cstdint>
#include <map>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tb {

class ComponentIndex : public WorldService {
 public:
  explicit ComponentIndex(World& world) : _world(world) {}

  /// Lists `component` under its type T (a second Add of the same component is ignored).
  template <typename T>
  void Add(T& component) {
    AddAs(typeid(T), component);
  }
  /// Takes `component` off the list of T (nothing when it is not listed).
  template <typename T>
  void Remove(T& component) {
    RemoveAs(typeid(T), component);
  }

  /// The listed T whose objects are active in the hierarchy and which are not being
  /// destroyed, in hierarchy order (as of the last Add or Remove of a T).
  template <typename T>
  std::vector<T*> Find() const {
    std::vector<T*> out;
    if (const List* list = Ordered(typeid(T))) {
      out.reserve(list->Items.size());
      for (const Handle<Component>& h : list->Items) {
        if (Component* c = h.Get(); c && Findable(*c)) out.push_back(static_cast<T*>(c));
      }
    }
    return out;
  }
  /// Every listed T not being destroyed, on active objects or not, in hierarchy order.
  template <typename T>
  std::vector<T*> FindAll() const {
    std::vector<T*> out;
    if (const List* list = Ordered(typeid(T))) {
      out.reserve(list->Items.size());
      for (const Handle<Component>& h : list->Items) {
        if (Component* c = h.Get(); c && !c->IsDestroying()) out.push_back(static_cast<T*>(c));
      }
    }
    return out;
  }
  /// The first of Find<T>(), or null.
  template <typename T>
  T* FindFirst() const {
    return static_cast<T*>(First(typeid(T)));
  }

  /// Counts every Add and Remove: a reader that caches what it found looks again when it
  /// changed.
  uint64_t Version() const { return _version; }

 private:
  struct List {
    std::vector<Handle<Component>> Items;
    bool Ordered = true;
  };

  void AddAs(const std::type_info& type, Component& component);
  void RemoveAs(const std::type_info& type, Component& component);
  Component* First(const std::type_info& type) const;
  /// The list of `type` in hierarchy order (sorted again first when it changed), or null.
  List* Ordered(const std::type_info& type) const;
  /// The list of `type`, made when `make` (else null when there is none).
  List* ListOf(const std::type_info& type, bool make) const;
  static bool Findable(const Component& c) { return !c.IsDestroying() && c.GetGameObject().ActiveInHierarchy(); }

  World& _world;
  mutable std::map<std::type_index, List> _lists;
  // The same lists by the address of the type's type_info, asked first: the map compares the
  // types' names, and the autopilot and the rider look for gates and obstacles every frame.
  mutable std::unordered_map<const std::type_info*, List*> _listByInfo;
  uint64_t _version = 0;
};

}  // namespace tb
