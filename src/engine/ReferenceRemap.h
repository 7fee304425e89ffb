#pragma once
// When a tree of objects is copied, the references inside the copy that pointed into the
// original tree must point at the copies; references to anything outside it keep their target.
// Instantiation and template instancing in content files both copy trees this way.
//
// A creature's copy records tens of thousands of pairs and most of its components hold no
// reference at all, so the pairs are only listed while copying; the table that looks them up
// is made when Apply meets the first reference.

#include "engine/Fields.h"

#include <cstdint>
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
  /// Re-points every reference field of the recorded copies. The copies must still exist.
  void Apply() const;
  /// Forgets every pair, keeping the room for the next copy.
  void Clear() {
    _pairs.clear();
    _copies.clear();
    _table.clear();
  }

  /// The copy recorded for `source` (the last one when it was recorded twice), or null.
  const void* CopyOf(const void* source) const;

 private:
  struct Pair {
    const void* Source;
    void* Copy;
    // Whose life token a handle re-pointed at the copy takes: the copied object's (for the
    // object and its transform) or the copied component's. Asked only when a reference is
    // re-pointed, since a token is made on first use.
    const GameObject* CopyObject;
    const Component* CopyComponent;
    const std::shared_ptr<LifeToken>& LifeOfCopy() const;
  };
  friend class RemapVisitor;
  const Pair* Find(const void* source) const;

  std::vector<Pair> _pairs;
  std::vector<Component*> _copies;
  mutable std::vector<uint32_t> _table;  // open addressing: 1 + index into _pairs, 0 when free
};

}  // namespace tb
