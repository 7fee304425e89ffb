#pragma once
// Components describe their public fields once, through a FieldVisitor. That one description
// serves loading from scene and template files, checking content, and remapping references
// when a template is instantiated.
//
//   void VisitFields(FieldVisitor& v) override {
//     v.Field("ForwardSpeed", ForwardSpeed);
//     v.Field("TubeFollower", TubeFollower);   // Handle<Transform>
//     v.Field("PlayerSizes", PlayerSizes);     // std::vector<float>
//   }

#include "engine/Handle.h"
#include "engine/Math.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace tb {

class GameObject;
class Transform;
class Component;
class Asset;

/// A set of the 32 layers.
struct LayerMask {
  uint32_t Value = 0;
  constexpr LayerMask() = default;
  constexpr explicit LayerMask(uint32_t value) : Value(value) {}
  static constexpr LayerMask All() { return LayerMask(0xFFFFFFFFu); }
  static constexpr LayerMask Of(int layer) { return LayerMask(layer >= 0 && layer < 32 ? 1u << layer : 0u); }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (Value >> layer) & 1u; }
  friend constexpr bool operator==(LayerMask, LayerMask) = default;
};

/// Pointer to a plain value field.
using ValueRef = std::variant<bool*, int*, float*, std::string*, Vec2*, Vec3*, Vec4*, Quat*, Color*,
                              Gradient*, LayerMask*>;

/// What a reference field points at.
enum class RefKind { Object, Transform, Component };

/// A reference field: the handle and how to set it from a scene object.
struct RefDescription {
  RefKind Kind = RefKind::Object;
  const char* TypeName = "GameObject";  ///< component type name for RefKind::Component
  /// Points `handle` at `object` (or at its component of the field's type); false when the
  /// object has no such component.
  bool (*AssignFrom)(HandleBase& handle, GameObject* object) = nullptr;
};

/// An asset reference field (a material, a mesh ...), resolved by name.
struct AssetDescription {
  const char* TypeName = "Asset";
  /// Points `handle` at the asset of this type named `name`; false when there is none.
  bool (*AssignByName)(HandleBase& handle, const std::string& name) = nullptr;
  /// The name of the asset the handle points at ("" when empty).
  std::string (*NameOf)(const HandleBase& handle) = nullptr;
};

class FieldVisitor;

/// Type-erased access to a list field.
class ListAccess {
 public:
  virtual ~ListAccess() = default;
  virtual size_t Size() const = 0;
  virtual void Resize(size_t size) = 0;
  /// Visits element `index` as a field named `name`.
  virtual void VisitElement(size_t index, const char* name, FieldVisitor& visitor) = 0;
};

/// Type-erased access to a nested record (a struct with its own VisitFields).
class RecordAccess {
 public:
  virtual ~RecordAccess() = default;
  virtual void VisitFields(FieldVisitor& visitor) = 0;
};

/// Sees each field of a component or record. Implement the virtual kinds; components call
/// the Field template, which picks the kind from the member's type.
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void OnValue(const char* name, ValueRef value) = 0;
  virtual void OnEnum(const char* name, int& value, const std::vector<std::string>& names) = 0;
  virtual void OnReference(const char* name, HandleBase& handle, const RefDescription& desc) = 0;
  virtual void OnAsset(const char* name, HandleBase& handle, const AssetDescription& desc) = 0;
  virtual void OnList(const char* name, ListAccess& list) = 0;
  virtual void OnRecord(const char* name, RecordAccess& record) = 0;

  template <typename T>
  void Field(const char* name, T& member);

  /// An enum field stored by name; `names[i]` is the name of the value i.
  template <typename E>
  void Enum(const char* name, E& member, const std::vector<std::string>& names) {
    static_assert(std::is_enum_v<E>);
    int v = static_cast<int>(member);
    OnEnum(name, v, names);
    member = static_cast<E>(v);
  }
};

/// A visitor that ignores every kind; derive and override what you need.
class NullFieldVisitor : public FieldVisitor {
 public:
  void OnValue(const char*, ValueRef) override {}
  void OnEnum(const char*, int&, const std::vector<std::string>&) override {}
  void OnReference(const char*, HandleBase&, const RefDescription&) override {}
  void OnAsset(const char*, HandleBase&, const AssetDescription&) override {}
  void OnList(const char*, ListAccess&) override {}
  void OnRecord(const char*, RecordAccess&) override {}
};

namespace detail {
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
concept HasVisitFields = requires(T& t, FieldVisitor& v) { t.VisitFields(v); };

template <typename T>
concept IsValueField = std::is_constructible_v<ValueRef, T*>;

template <typename T>
struct IsHandle : std::false_type {};
template <typename T>
struct IsHandle<Handle<T>> : std::true_type {
  using Target = T;
};

// Defined in GameObject.h and Asset.h, which know the target types.
template <typename T>
RefDescription RefDescriptionFor();
template <typename T>
AssetDescription AssetDescriptionFor();

template <typename T>
class VectorAccess final : public ListAccess {
 public:
  explicit VectorAccess(std::vector<T>& v) : _v(v) {}
  size_t Size() const override { return _v.size(); }
  void Resize(size_t size) override { _v.resize(size); }
  void VisitElement(size_t index, const char* name, FieldVisitor& visitor) override {
    visitor.Field(name, _v[index]);
  }

 private:
  std::vector<T>& _v;
};

template <typename T>
class StructAccess final : public RecordAccess {
 public:
  explicit StructAccess(T& t) : _t(t) {}
  void VisitFields(FieldVisitor& visitor) override { _t.VisitFields(visitor); }

 private:
  T& _t;
};
}  // namespace detail

template <typename T>
void FieldVisitor::Field(const char* name, T& member) {
  if constexpr (std::is_same_v<T, bool> || detail::IsValueField<T>) {
    OnValue(name, ValueRef(&member));
  } else if constexpr (detail::IsHandle<T>::value) {
    using Target = typename detail::IsHandle<T>::Target;
    if constexpr (std::is_base_of_v<Asset, Target>) {
      OnAsset(name, member, detail::AssetDescriptionFor<Target>());
    } else {
      OnReference(name, member, detail::RefDescriptionFor<Target>());
    }
  } else if constexpr (detail::IsVector<T>::value) {
    static_assert(!std::is_same_v<typename T::value_type, bool>, "use std::vector<int> for flags");
    detail::VectorAccess<typename T::value_type> access(member);
    OnList(name, access);
  } else if constexpr (detail::HasVisitFields<T>) {
    detail::StructAccess<T> access(member);
    OnRecord(name, access);
  } else {
    static_assert(sizeof(T) == 0, "this field type cannot be described; add it to FieldVisitor");
  }
}
}  // namespace tb
