#pragma once
// Makes components by the type name that content files write ("type": "Camera").
//
// Registration is explicit: each layer has a RegisterXxxComponents() that the app (and the
// tools) call at start-up, before any content is read. (Self-registering statics would be
// dropped by the linker from the static libraries.)

#include "engine/Component.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace tb {

class ComponentRegistry {
 public:
  using Factory = std::unique_ptr<Component> (*)();

  /// Registers T under T::StaticTypeName. Registering T again is harmless; two different
  /// types under one name is a programmer error.
  template <typename T>
  static void Register() {
    static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
    Add(T::StaticTypeName, std::type_index(typeid(T)), []() -> std::unique_ptr<Component> { return std::make_unique<T>(); });
  }

  /// A new component of the type named `typeName`, or null when no such type is registered.
  static std::unique_ptr<Component> Create(std::string_view typeName);
  static bool IsKnown(std::string_view typeName);
  /// Every registered type name, sorted.
  static std::vector<std::string> Names();

 private:
  static void Add(std::string name, std::type_index type, Factory factory);
};

/// Registers the engine's own components (Camera).
void RegisterEngineComponents();

}  // namespace tb
