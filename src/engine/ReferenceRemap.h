#pragma once
// When a tree of objects is copied, the references inside the copy that pointed into the
// original tree must point at the copies; references to anything outside it keep their target.
// Instantiation and template instancing in content files both copy trees this way.

#include "engine/Fields.h"

#include <map>
#include <memory>
#include <vector>

namespace tb {

class GameObject;
class Component;

class ReferenceRemap {
 public:
  /// Records that `copy` is the copy of `source` (its transform included).
  void AddObject(const GameObject& source, GameObject& copy);
  /// Records that `copy` is the copy of the component `source`.
  void AddComponent(const Component& source, Component& copy);
  /// Re-points every reference field of the recorded copies.
  void Apply() const;

 private:
  std::map<const void*, std::pair<void*, std::shared_ptr<LifeToken>>> _targets;
  std::vector<Component*> _copies;
};

}  // namespace tb
