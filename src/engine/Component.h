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
//
// The frame loop and the physics world call a component only for the callbacks its type
// overrides (TB_COMPONENT finds them when the type is compiled): a component without frame
// callbacks costs nothing per frame, one without trigger or contact callbacks nothing per
// contact.

#include "engine/Fields.h"
#include "engine/Handle.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace tb {

class GameObject;
class Transform;
class World;

namespace detail {
/// The World's list of the live components of one type, or of the objects of one tag, in no
/// set order; Changes counts every arrival and departure.
template <typename T>
struct PeerList {
  std::vector<T*> Items;
  uint64_t Changes = 0;
};
/// Puts `item` on `list` and remembers where (its `peers` and `slot`).
template <typename T>
void JoinPeers(detail::PeerList<T>& list, T& item, detail::PeerList<T>*& peers, size_t& slot) {
  peers = &list;
  slot = list.Items.size();
  list.Items.push_back(&item);
  ++list.Changes;
}
/// Takes the item at `slot` off `peers` (nothing when it is on none), moving the last in.
template <typename T, typename SlotOf>
void LeavePeers(detail::PeerList<T>*& peers, size_t slot, SlotOf slotOf) {
  if (!peers) return;
  std::vector<T*>& items = peers->Items;
  items[slot] = items.back();
  slotOf(*items[slot]) = slot;
  items.pop_back();
  ++peers->Changes;
  peers = nullptr;
}
}  // namespace detail
class Collider;
struct Collision;

/// Callbacks a component type overrides, as bits.
struct Callbacks {
  static constexpr uint32_t FirstFrame = 1u << 0;
  static constexpr uint32_t PhysicsStep = 1u << 1;
  static constexpr uint32_t Update = 1u << 2;
  static constexpr uint32_t LateUpdate = 1u << 3;
  static constexpr uint32_t Trigger = 1u << 4;  ///< any of the trigger enter / stay / exit
  static constexpr uint32_t Contact = 1u << 5;  ///< any of the contact enter / stay / exit
  static constexpr uint32_t Frame = FirstFrame | PhysicsStep | Update | LateUpdate;
  static constexpr uint32_t Events = Trigger | Contact;
  static constexpr uint32_t All = Frame | Events;
  // Each event callback on its own (OverriddenEventCallbacks): the physics builds an event
  // kind only for objects whose components hear it.
  static constexpr uint32_t TriggerEnter = 1u << 8;
  static constexpr uint32_t TriggerStay = 1u << 9;
  static constexpr uint32_t TriggerExit = 1u << 10;
  static constexpr uint32_t ContactEnter = 1u << 11;
  static constexpr uint32_t ContactStay = 1u << 12;
  static constexpr uint32_t ContactExit = 1u << 13;
  static constexpr uint32_t EachEvent = TriggerEnter | TriggerStay | TriggerExit | ContactEnter | ContactStay | ContactExit;
};

class Component {
 public:
  static constexpr const char* StaticTypeName = "Component";
  Component() = default;
  virtual ~Component() { LeaveTypeList(); }
  Component& operator=(const Component&) = delete;

  GameObject& GetGameObject() const { return *_gameObject; }
  Transform& GetTransform() const;
  World& GetWorld() const;
  /// The token handles to this component share; made when first asked for, since most
  /// components (a creature's voxels' parts) are never the target of one.
  const std::shared_ptr<LifeToken>& LifeOf() const {
    if (!_life) _life = std::make_shared<LifeToken>();
    return _life;
  }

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
  /// The callbacks this component's type overrides (Callbacks bits). TB_COMPONENT answers
  /// for its type; anything else is taken to override them all.
  virtual uint32_t OverriddenCallbacks() const { return Callbacks::All; }
  /// The trigger and contact callbacks this component's type overrides, one bit each
  /// (Callbacks::TriggerEnter ... ContactExit); anything without TB_COMPONENT hears them all.
  virtual uint32_t OverriddenEventCallbacks() const { return Callbacks::EachEvent; }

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
  // Leaves the World's list of the live components of this type (see World::SortedOfType).
  void LeaveTypeList();

  GameObject* _gameObject = nullptr;
  mutable std::shared_ptr<LifeToken> _life;
  bool _enabled = true;
  bool _created = false;
  bool _started = false;
  bool _destroying = false;
  // Where this component stands in the World's list of the live components of its type.
  detail::PeerList<Component>* _typePeers = nullptr;
  size_t _typeSlot = 0;
};

namespace detail {
template <typename F>
struct MemberOfComponent : std::false_type {};
template <typename R, typename... Args>
struct MemberOfComponent<R (Component::*)(Args...)> : std::true_type {};
}  // namespace detail

// Whether a class between Component and T declares the callback `name`: the address of the
// member found by name lookup then belongs to that class, not to Component. Where the look
// cannot tell (an overloaded or hidden name) the callback counts as overridden. Expanded in
// the component's own member function (TB_COMPONENT), so that private overrides are seen.
#define TB_DECLARES_CALLBACK(T, name, bit)                                                        \
  ([]<typename Self>(Self*) -> uint32_t {                                                         \
    if constexpr (requires { &Self::name; }) {                                                    \
      using Found = decltype(&Self::name);                                                        \
      return ::tb::detail::MemberOfComponent<Found>::value ? 0u : (bit);                          \
    } else {                                                                                      \
      return (bit);                                                                               \
    }                                                                                             \
  }(static_cast<T*>(nullptr)))

/// Put in the public section of every concrete component: its type name, its copy, and the
/// callbacks it overrides (a subclass without its own TB_COMPONENT is taken to override all).
#define TB_COMPONENT(Type)                                                                        \
  static constexpr const char* StaticTypeName = #Type;                                            \
  const char* TypeName() const override { return #Type; }                                         \
  std::unique_ptr<::tb::Component> Clone() const override { return std::make_unique<Type>(*this); } \
  uint32_t OverriddenCallbacks() const override {                                                 \
    if (typeid(*this) != typeid(Type)) return ::tb::Callbacks::All;                               \
    return TB_DECLARES_CALLBACK(Type, OnFirstFrame, ::tb::Callbacks::FirstFrame) |                \
           TB_DECLARES_CALLBACK(Type, OnPhysicsStep, ::tb::Callbacks::PhysicsStep) |              \
           TB_DECLARES_CALLBACK(Type, OnUpdate, ::tb::Callbacks::Update) |                        \
           TB_DECLARES_CALLBACK(Type, OnLateUpdate, ::tb::Callbacks::LateUpdate) |                \
           TB_DECLARES_CALLBACK(Type, OnTriggerEnter, ::tb::Callbacks::Trigger) |                 \
           TB_DECLARES_CALLBACK(Type, OnTriggerStay, ::tb::Callbacks::Trigger) |                  \
           TB_DECLARES_CALLBACK(Type, OnTriggerExit, ::tb::Callbacks::Trigger) |                  \
           TB_DECLARES_CALLBACK(Type, OnContactEnter, ::tb::Callbacks::Contact) |                 \
           TB_DECLARES_CALLBACK(Type, OnContactStay, ::tb::Callbacks::Contact) |                  \
           TB_DECLARES_CALLBACK(Type, OnContactExit, ::tb::Callbacks::Contact);                   \
  }                                                                                               \
  uint32_t OverriddenEventCallbacks() const override {                                            \
    if (typeid(*this) != typeid(Type)) return ::tb::Callbacks::EachEvent;                         \
    return TB_DECLARES_CALLBACK(Type, OnTriggerEnter, ::tb::Callbacks::TriggerEnter) |            \
           TB_DECLARES_CALLBACK(Type, OnTriggerStay, ::tb::Callbacks::TriggerStay) |              \
           TB_DECLARES_CALLBACK(Type, OnTriggerExit, ::tb::Callbacks::TriggerExit) |              \
           TB_DECLARES_CALLBACK(Type, OnContactEnter, ::tb::Callbacks::ContactEnter) |            \
           TB_DECLARES_CALLBACK(Type, OnContactStay, ::tb::Callbacks::ContactStay) |              \
           TB_DECLARES_CALLBACK(Type, OnContactExit, ::tb::Callbacks::ContactExit);               \
  }

}  // namespace tb
