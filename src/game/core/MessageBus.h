#pragma once
// The game's event bus. Components announce the big moments of a level (loaded, started,
// failed, completed, restart, continue, health changed) by sending a small record; every
// component that cares has bound one of its methods to that record type.
//
// A handler is one member function of one object: binding keeps (object, method) so that a
// component unbinds by naming itself and the same method again. Delivery is synchronous, in
// bind order. A handler that throws is skipped and delivery goes on. A bind or unbind of the
// type being delivered, made by one of its handlers, ends that delivery with a
// BusModifiedDuringSend thrown to the sender (the change itself stays).

#include "engine/Handle.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace tb {

/// Thrown to the sender when a handler binds or unbinds the type being delivered.
class BusModifiedDuringSend : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// Thrown into the failure callback for a handler whose object died without unbinding.
class BusHandlerDestroyed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MessageBus {
 public:
  /// What a handler is bound as: its object and method, compared by both.
  class HandlerKey {
   public:
    virtual ~HandlerKey() = default;
    virtual bool Equals(const HandlerKey& other) const = 0;
    /// False once the handler's object has been destroyed (objects with a life token only).
    virtual bool Alive() const = 0;
  };

  /// One bound handler: the key it was bound with and the call that unpacks the record.
  struct Entry {
    std::shared_ptr<const HandlerKey> Key;
    std::function<void(const void* message)> Call;
  };
  struct HandlerList {
    std::vector<std::shared_ptr<Entry>> Entries;
    uint64_t Modifications = 0;
  };
  using HandlerMap = std::map<std::type_index, HandlerList>;

  /// A bus with no handlers.
  MessageBus() = default;
  /// A bus that starts from the given handler lists.
  explicit MessageBus(HandlerMap handlers) : _handlers(std::move(handlers)) {}
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;

  /// Called with the error of a handler that threw during Send; unset, errors are dropped.
  /// An error thrown by this callback itself ends the delivery and reaches the sender.
  std::function<void(std::exception_ptr)> OnHandleMessageException;

  /// Appends `object`'s `method` to the handlers of T (binding twice gives two entries).
  template <typename T, typename C, typename Arg>
  void Bind(C* object, void (C::*method)(Arg)) {
    static_assert(std::is_same_v<std::decay_t<Arg>, T>, "the method must take the event record");
    auto entry = std::make_shared<Entry>();
    entry->Key = std::make_shared<MethodKey<C, Arg>>(object, method);
    entry->Call = [object, method](const void* message) {
      T copy = *static_cast<const T*>(message);  // every handler gets a fresh copy
      (object->*method)(std::move(copy));
    };
    HandlerList& list = _handlers[std::type_index(typeid(T))];
    list.Entries.push_back(std::move(entry));
    ++list.Modifications;
  }

  /// Removes every entry of T bound as (`object`, `method`); unknown handlers change nothing.
  template <typename T, typename C, typename Arg>
  void UnBind(C* object, void (C::*method)(Arg)) {
    auto it = _handlers.find(std::type_index(typeid(T)));
    if (it == _handlers.end()) return;
    const MethodKey<C, Arg> key(object, method);
    auto& entries = it->second.Entries;
    const size_t before = entries.size();
    std::erase_if(entries, [&](const std::shared_ptr<Entry>& e) { return e->Key->Equals(key); });
    if (entries.size() != before) ++it->second.Modifications;
  }

  /// Delivers a copy of `message` to every handler of T, in bind order.
  template <typename T>
  void Send(const T& message) {
    auto it = _handlers.find(std::type_index(typeid(T)));
    if (it == _handlers.end()) return;
    Deliver(it->second, &message);
  }

 private:
  template <typename C, typename Arg>
  class MethodKey final : public HandlerKey {
   public:
    MethodKey(C* object, void (C::*method)(Arg)) : _object(object), _method(method) {
      if constexpr (requires(C* c) { c->LifeOf(); }) {
        _life = object->LifeOf();
        _tracked = true;
      }
    }
    bool Equals(const HandlerKey& other) const override {
      const auto* o = dynamic_cast<const MethodKey*>(&other);
      return o && o->_object == _object && o->_method == _method;
    }
    bool Alive() const override { return !_tracked || !_life.expired(); }

   private:
    C* _object;
    void (C::*_method)(Arg);
    std::weak_ptr<LifeToken> _life;
    bool _tracked = false;
  };

  void Deliver(HandlerList& list, const void* message);

  HandlerMap _handlers;
};

}  // namespace tb
