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
#include "engine/Handle.h"
#include "engine/WorldService.h"

#include <cstdint>
#include <map>
#include <typeindex>
#include <vector>

namespace tb {

class ComponentIndex : public WorldService {
 public:
  explicit ComponentIndex(World& world) : _world(world) {}

  /// Lists `component` under its type T (a second Add of the same component is ignored).
  template <typename T>
  void Add(T& component) {
    AddAs(std::type_index(typeid(T)), component);
  }
  /// Takes `component` off the list of T (nothing when it is not listed).
  template <typename T>
  void Remove(T& component) {
    RemoveAs(std::type_index(typeid(T)), component);
  }

  /// The listed T whose objects are active in the hierarchy and which are not being
  /// destroyed, in hierarchy order (as of the last Add or Remove of a T).
  template <typename T>
  std::vector<T*> Find() const {
    std::vector<T*> out;
    for (Component* c : Listed(std::type_index(typeid(T)))) out.push_back(static_cast<T*>(c));
    return out;
  }
  /// Every listed T not being destroyed, on active objects or not, in hierarchy order.
  template <typename T>
  std::vector<T*> FindAll() const {
    std::vector<T*> out;
    for (Component* c : ListedAll(std::type_index(typeid(T)))) out.push_back(static_cast<T*>(c));
    return out;
  }
  /// The first of Find<T>(), or null.
  template <typename T>
  T* FindFirst() const {
    return static_cast<T*>(First(std::type_index(typeid(T))));
  }

  /// Counts every Add and Remove: a reader that caches what it found looks again when it
  /// changed.
  uint64_t Version() const { return _version; }

 private:
  struct List {
    std::vector<Handle<Component>> Items;
    bool Ordered = true;
  };

  void AddAs(std::type_index type, Component& component);
  void RemoveAs(std::type_index type, Component& component);
  std::vector<Component*> Listed(std::type_index type) const;
  std::vector<Component*> ListedAll(std::type_index type) const;
  Component* First(std::type_index type) const;
  List* Ordered(std::type_index type) const;

  World& _world;
  mutable std::map<std::type_index, List> _lists;
  uint64_t _version = 0;
};

}  // namespace tb
