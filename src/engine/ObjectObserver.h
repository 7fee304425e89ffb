#pragma once
// Told of the changes to a scene object that a system mirrors (the physics world keeps a body
// for it): so that the system takes up what changed instead of looking at every object it
// holds each step. An object has at most one observer.

namespace tb {

class GameObject;
class Transform;

class ObjectObserver {
 public:
  /// The transform's world pose may have changed (its own change or an ancestor's). Called
  /// when the pose goes stale, once until somebody reads it again: do not read it from here.
  virtual void OnTransformChanged(Transform& transform) = 0;
  /// Activity in the hierarchy, layer, a component's enabled flag, the set of components, or
  /// the object's destruction (asked for) changed.
  virtual void OnObjectChanged(GameObject& object) = 0;

 protected:
  ~ObjectObserver() = default;
};

}  // namespace tb
