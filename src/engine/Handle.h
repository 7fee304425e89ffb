#pragma once
// References between scene objects and components that read as empty once the target has been
// destroyed. Every object carries a shared life token; a handle keeps a weak reference to it,
// so it can never dangle.

#include <cstddef>
#include <memory>

namespace tb {

/// The token an object shares with the handles pointing at it; it dies with the object.
struct LifeToken {};

/// Untyped part of a handle: the target's address and a weak reference to its life token.
class HandleBase {
 public:
  HandleBase() = default;
  HandleBase(void* target, const std::shared_ptr<LifeToken>& life) : _target(target), _life(life) {}

  /// True while the target exists.
  bool Alive() const { return _target != nullptr && !_life.expired(); }
  /// The target's address, or null once it is gone.
  void* Raw() const { return Alive() ? _target : nullptr; }
  /// The address this handle was made with, even after the target is gone (for remapping).
  void* StoredAddress() const { return _target; }
  void Reset() {
    _target = nullptr;
    _life.reset();
  }
  void Assign(void* target, const std::shared_ptr<LifeToken>& life) {
    _target = target;
    _life = life;
  }
  friend bool operator==(const HandleBase& a, const HandleBase& b) { return a.Raw() == b.Raw(); }

 private:
  void* _target = nullptr;
  std::weak_ptr<LifeToken> _life;
};

/// A typed reference to a scene object, transform or component.
template <typename T>
class Handle : public HandleBase {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  /// From a live target (null gives an empty handle). T must offer LifeOf().
  Handle(T* target) {
    if (target) Assign(target, target->LifeOf());
  }
  T* Get() const { return static_cast<T*>(Raw()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Alive(); }
  friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Handle& a, const T* b) { return a.Get() == b; }
};

}  // namespace tb
