#pragma once
// A scene object: name, tag, layer, active flag, transform, components and children.
// Objects are owned by the World; everybody else holds Handle<GameObject>.

#include "engine/Component.h"
#include "engine/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace tb {

class World;
class ObjectObserver;

/// Which scene an object belongs to (0: none, for templates).
using SceneId = int;

class GameObject {
 public:
  GameObject(World& world, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& Tag() const { return _tag; }
  /// Sets the tag; an unknown tag name is refused with an error line and the tag kept.
  void SetTag(const std::string& tag);
  /// Takes `other`'s tag, which was checked when it was given.
  void CopyTagFrom(const GameObject& other);
  bool CompareTag(std::string_view tag) const { return _tag == tag; }
  int Layer() const { return _layer; }
  void SetLayer(int layer);

  bool ActiveSelf() const { return _activeSelf; }
  /// Active itself and every ancestor active.
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  /// Activating an object for the first time runs the creation of its components.
  void SetActive(bool active);

  Transform& GetTransform() { return _transform; }
  const Transform& GetTransform() const { return _transform; }
  World& GetWorld() const { return *_world; }
  SceneId Scene() const { return _scene; }
  bool IsTemplate() const { return _scene == 0; }
  bool IsDestroying() const { return _destroying; }
  /// The token handles to this object share; made when first asked for (see Component).
  const std::shared_ptr<LifeToken>& LifeOf() const {
    if (!_life) _life = std::make_shared<LifeToken>();
    return _life;
  }

  /// Adds a component; its creation runs at once when the object is active (and not a template).
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  /// Attaches an already made component (from the registry or a clone).
  Component& Attach(std::unique_ptr<Component> component);
  /// Room for `count` components in all, for a copy that attaches them one by one.
  void ReserveComponents(size_t count) { _components.reserve(count); }

  /// The first component of type T (not being destroyed), or null.
  template <typename T>
  T* GetComponent() const {
    for (const auto& c : _components) {
      if (c->_destroying) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : _components) {
      if (c->_destroying) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  /// Searches this object, then its descendants depth first in child order.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* c : _transform.Children()) {
      if (T* t = c->GetGameObject().GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  /// Searches this object, then its ancestors.
  template <typename T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->_transform.Parent() ? &o->_transform.Parent()->GetGameObject() : nullptr) {
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  /// The system that mirrors this object (see ObjectObserver.h), or null. One at a time.
  ObjectObserver* Observer() const { return _transform._observer; }
  void SetObserver(ObjectObserver* observer) { _transform._observer = observer; }
  /// Tells the observer that activity, layer, components, an enabled flag or destruction
  /// changed (the engine calls it where those change).
  void NotifyChanged();

 private:
  friend class World;
  friend class Transform;
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* c : _transform.Children()) c->GetGameObject().CollectInChildren<T>(out, includeInactive);
  }
  void RefreshActiveInHierarchy();
  void SetTagUnchecked(const std::string& tag);

  World* _world;
  std::string _name;
  std::string _tag = "Untagged";
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = true;
  bool _destroying = false;
  uint32_t _batchMarks = 0;  // how often a closing creation batch lists it (see EndCreationBatch)
  SceneId _scene = 0;
  size_t _objectSlot = 0;  // where the World's list of objects holds this one
  Transform _transform;
  std::vector<std::unique_ptr<Component>> _components;
  mutable std::shared_ptr<LifeToken> _life;
  // Where this object stands in the World's list of the objects of its tag (untagged ones
  // are on none).
  detail::PeerList<GameObject>* _tagPeers = nullptr;
  size_t _tagSlot = 0;
};

/// Handles of components and objects: read as empty once the target is destroyed.
namespace detail {
template <typename T>
RefDescription RefDescriptionFor() {
  RefDescription desc;
  if constexpr (std::is_same_v<T, GameObject>) {
    desc.Kind = RefKind::Object;
    desc.TypeName = "GameObject";
    desc.AssignFrom = [](HandleBase& h, GameObject* o) {
      if (o) h.Assign(o, o->LifeOf()); else h.Reset();
      return true;
    };
  } else if constexpr (std::is_same_v<T, Transform>) {
    desc.Kind = RefKind::Transform;
    desc.TypeName = "Transform";
    desc.AssignFrom = [](HandleBase& h, GameObject* o) {
      if (o) h.Assign(&o->GetTransform(), o->LifeOf()); else h.Reset();
      return true;
    };
  } else {
    static_assert(std::is_base_of_v<Component, T>, "a reference field targets an object, a transform or a component");
    desc.Kind = RefKind::Component;
    desc.TypeName = T::StaticTypeName;
    desc.AssignFrom = [](HandleBase& h, GameObject* o) {
      if (!o) {
        h.Reset();
        return true;
      }
      T* c = o->GetComponent<T>();
      if (!c) return false;
      h.Assign(c, c->LifeOf());
      return true;
    };
  }
  return desc;
}
}  // namespace detail

}  // namespace tb
