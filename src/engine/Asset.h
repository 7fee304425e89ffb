#pragma once
// Named shared resources that content refers to by name (materials, meshes, fonts ...).
// The layer that defines an asset type derives it from Asset and registers its instances.

#include "engine/Fields.h"

#include <map>
#include <memory>
#include <string>
#include <typeindex>

namespace tb {

class Asset {
 public:
  explicit Asset(std::string name) : _name(std::move(name)) {}
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;
  const std::string& Name() const { return _name; }
  const std::shared_ptr<LifeToken>& LifeOf() const { return _life; }

 private:
  std::string _name;
  std::shared_ptr<LifeToken> _life = std::make_shared<LifeToken>();
};

/// The registry of named assets, by type and name.
class Assets {
 public:
  /// Adds (or replaces) an asset under its name.
  template <typename T>
  static void Add(std::shared_ptr<T> asset) {
    Table()[{std::type_index(typeid(T)), asset->Name()}] = std::move(asset);
  }
  /// The asset of type T named `name`, or null.
  template <typename T>
  static T* Find(const std::string& name) {
    auto it = Table().find({std::type_index(typeid(T)), name});
    return it == Table().end() ? nullptr : static_cast<T*>(it->second.get());
  }
  static void Clear() { Table().clear(); }

 private:
  using Key = std::pair<std::type_index, std::string>;
  static std::map<Key, std::shared_ptr<Asset>>& Table() {
    static std::map<Key, std::shared_ptr<Asset>> table;
    return table;
  }
};

namespace detail {
template <typename T>
AssetDescription AssetDescriptionFor() {
  AssetDescription desc;
  desc.TypeName = T::AssetTypeName;
  desc.AssignByName = [](HandleBase& h, const std::string& name) {
    T* a = Assets::Find<T>(name);
    if (!a) return false;
    h.Assign(a, a->LifeOf());
    return true;
  };
  desc.NameOf = [](const HandleBase& h) {
    auto* a = static_cast<T*>(h.Raw());
    return a ? a->Name() : std::string();
  };
  return desc;
}
}  // namespace detail

}  // namespace tb
