#pragma once
// The base of every behaviour attached to a scene object.
//
// Callbacks, as the frame loop calls them (see World::Frame):
//   OnCreate       when the component's object is first active (instantiation, load, AddComponent)
//   OnFirstFrame   once, just before its first OnUpdate
//   OnPhysicsStep  every fixed step of 0.02 s, before the physics world steps
//   OnUpdate       every frame
//   OnLateUpdate   every frame, after routines, timers and tweens
//   OnDestroyed    when its destruction takes effect at the end of the frame
//   OnDisable      when a created, active and enabled component is disabled or its object
//                  leaves the active hierarchy
// Trigger and contact callbacks come from the physics layer after each step. Only active and
// enabled components get frame and step callbacks.

#include "engine/Fields.h"
#include "engine/Handle.h"

#include <memory>
#include <string_view>

namespace tb {

class GameObject;
class Transform;
class World;
class Collider;
struct Collision;

class Component {
 public:
  static constexpr const char* StaticTypeName = "Component";
  Component() = default;
  virtual ~Component() = default;
  Component& operator=(const Component&) = delete;

  GameObject& GetGameObject() const { return *_gameObject; }
  Transform& GetTransform() const;
  World& GetWorld() const;
  const std::shared_ptr<LifeToken>& LifeOf() const { return _life; }

  /// Enabled components receive frame and step callbacks (while their object is active).
  bool Enabled() const { return _enabled; }
  /// Disabling a created component that was active and enabled calls its OnDisable.
  void SetEnabled(bool enabled);
  /// Enabled, and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;
  /// True once Destroy has been asked for this component or its object.
  bool IsDestroying() const { return _destroying; }

  /// The component type's name as content files write it.
  virtual const char* TypeName() const = 0;
  /// A copy of this component (fields and state) for instantiation; not yet attached.
  virtual std::unique_ptr<Component> Clone() const = 0;
  /// Describes the public fields (see Fields.h).
  virtual void VisitFields(FieldVisitor&) {}
  /// Components of a lower order get each callback (creation excepted) before those of a
  /// higher one; equal orders go in creation order. A type that must run its first frame
  /// before others (the level loader before the screens' automatic start) says so here.
  virtual int ExecutionOrder() const { return 0; }
  /// Calls the public method named `method` (UI buttons and content name methods this way);
  /// false when the component has no such method.
  virtual bool Call(std::string_view /*method*/) { return false; }

  virtual void OnCreate() {}
  virtual void OnFirstFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnDestroyed() {}
  virtual void OnDisable() {}

  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnContactEnter(const Collision&) {}
  virtual void OnContactStay(const Collision&) {}
  virtual void OnContactExit(const Collision&) {}

 protected:
  // Copies the settings only; the copy belongs to no object and has a life of its own.
  Component(const Component& other) : _enabled(other._enabled) {}

 private:
  friend class World;
  friend class GameObject;
  GameObject* _gameObject = nullptr;
  std::shared_ptr<LifeToken> _life = std::make_shared<LifeToken>();
  bool _enabled = true;
  bool _created = false;
  bool _started = false;
  bool _destroying = false;
};

/// Put in the public section of every concrete component: its type name and its copy.
#define TB_COMPONENT(Type)                                                                        \
  static constexpr const char* StaticTypeName = #Type;                                            \
  const char* TypeName() const override { return #Type; }                                         \
  std::unique_ptr<::tb::Component> Clone() const override { return std::make_unique<Type>(*this); }

}  // namespace tb
