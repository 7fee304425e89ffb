/*
 * Maps type names to factories in one table shared by the whole program, which registration fills
 * and content loading then reads by name. RegisterEngineComponents has to run before Create can
 * make the engine's own types, and it also gives SceneFile its placement resolver.
 */
#include "engine/ComponentRegistry.h"

#include "engine/Animator.h"
#include "engine/SceneFile.h"
#include "engine/SplineComponent.h"

#include "engine/Camera.h"

#include <cassert>
#include <map>

namespace tb {

namespace {
struct Entry {
  std::type_index Type;
  ComponentRegistry::Factory Make;
};
// The registry is filled at start-up and read while content loads, on the main thread.
std::map<std::string, Entry, std::less<>>& Table() {
  // Built on first use, so it exists whenever the first registration comes. The transparent
  // comparison lets a string_view be looked up without making a string.
  static std::map<std::string, Entry, std::less<>> table;
  return table;
}
}  // namespace

void ComponentRegistry::Add(std::string name, std::type_index type, Factory factory) {
  // A name already present keeps its first entry, so registering a type again changes nothing.
  auto [it, added] = Table().try_emplace(std::move(name), Entry{type, factory});
  assert((added || it->second.Type == type) && "two component types share one type name");
  (void)added;
  (void)it;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
  auto it = Table().find(typeName);
  return it == Table().end() ? nullptr : it->second.Make();
}

bool ComponentRegistry::IsKnown(std::string_view typeName) { return Table().find(typeName) != Table().end(); }

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : Table()) names.push_back(name);
  return names;
}

void RegisterEngineComponents() {
  ComponentRegistry::Register<Camera>();
  ComponentRegistry::Register<SplineComponent>();
  ComponentRegistry::Register<Animator>();
  SceneFile::SetPlacementResolver(PlaceOnSpline);
}

}  // namespace tb
