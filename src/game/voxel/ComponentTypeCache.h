#pragma once
// Asks "is this component a T?" once for each concrete component type met rather than once for
// each component: a creature's thousands of voxels carry the same few types, and every
// dynamic_cast walks the class tree again.

#include "engine/Component.h"
#include "engine/GameObject.h"

#include <typeinfo>
#include <utility>
#include <vector>

namespace tb {

template <typename T>
class ComponentTypeCache {
 public:
  /// `component` as a T, as dynamic_cast gives it (null when it is not one).
  T* Cast(Component* component) {
    const std::type_info* type = &typeid(*component);
    for (const auto& [known, is] : _known) {
      if (known == type) return is ? static_cast<T*>(component) : nullptr;
    }
    T* cast = dynamic_cast<T*>(component);
    _known.emplace_back(type, cast != nullptr);
    return cast;
  }
  /// The first T of `object` not being destroyed, as GameObject::GetComponent finds it.
  T* First(const GameObject& object) {
    for (const auto& c : object.Components()) {
      if (c->IsDestroying()) continue;
      if (T* t = Cast(c.get())) return t;
    }
    return nullptr;
  }
  /// The first T of `object` or, failing that, of its nearest ancestor that has one, as
  /// GameObject::GetComponentInParent finds it.
  T* InParent(const GameObject& object) {
    for (const GameObject* o = &object; o;
         o = o->GetTransform().Parent() ? &o->GetTransform().Parent()->GetGameObject() : nullptr) {
      if (T* t = First(*o)) return t;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<const std::type_info*, bool>> _known;
};

}  // namespace tb
