#pragma once
// Position, rotation and scale of a scene object, and its place in the hierarchy.

#include "engine/Handle.h"
#include "engine/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tb {

class GameObject;
class ObjectObserver;

enum class Space { World, Self };

class Transform {
 public:
  explicit Transform(GameObject& owner) : _gameObject(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& GetGameObject() const { return *_gameObject; }
  const std::shared_ptr<LifeToken>& LifeOf() const;

  // --- World pose ---------------------------------------------------------------------------
  Vec3 Position() const;
  void SetPosition(Vec3 position);
  Quat Rotation() const;
  void SetRotation(Quat rotation);
  /// World euler angles in degrees, each in [0, 360).
  Vec3 EulerAngles() const { return ToEuler(Rotation()); }
  void SetEulerAngles(Vec3 degrees) { SetRotation(Euler(degrees)); }
  /// Scale of the object in the world (exact for uniform and axis-aligned scales).
  Vec3 LossyScale() const;

  // --- Local pose ---------------------------------------------------------------------------
  Vec3 LocalPosition() const { return _localPosition; }
  void SetLocalPosition(Vec3 position);
  Quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(Quat rotation);
  /// Local euler angles in degrees, each in [0, 360).
  Vec3 LocalEulerAngles() const { return ToEuler(_localRotation); }
  void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Euler(degrees)); }
  Vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(Vec3 scale);
  /// Sets position and rotation in one go (world space).
  void SetPositionAndRotation(Vec3 position, Quat rotation);

  // --- Directions ---------------------------------------------------------------------------
  Vec3 Forward() const { return Rotation() * Axis::Forward; }
  Vec3 Right() const { return Rotation() * Axis::Right; }
  Vec3 Up() const { return Rotation() * Axis::Up; }
  /// Turns the object so that its forward is `forward`, keeping world up as its up reference.
  void SetForward(Vec3 forward) { SetRotation(LookRotation(forward, Axis::Up)); }
  /// Turns the object by the shortest rotation that makes its up `up`.
  void SetUp(Vec3 up) { SetRotation(FromToRotation(Up(), up) * Rotation()); }
  /// Turns the object by the shortest rotation that makes its right `right`.
  void SetRight(Vec3 right) { SetRotation(FromToRotation(Right(), right) * Rotation()); }
  /// Turns the object to face `target` with `up` as the up reference.
  void LookAt(Vec3 target, Vec3 up = Axis::Up) { SetRotation(LookRotation(target - Position(), up)); }
  /// Rotates by euler angles, about the local axes (Self) or the world axes (World).
  void Rotate(Vec3 degrees, Space space = Space::Self);
  /// Moves by `offset`, given in local axes (Self) or world axes (World).
  void Translate(Vec3 offset, Space space = Space::Self);

  // --- Space conversions --------------------------------------------------------------------
  const Mat4& LocalToWorldMatrix() const;
  /// The inverse of LocalToWorldMatrix, kept until the pose changes (riders and the bot
  /// project many points into a track's space every frame).
  const Mat4& WorldToLocalMatrix() const;
  Vec3 TransformPoint(Vec3 p) const { return Vec3(LocalToWorldMatrix() * Vec4(p, 1.0f)); }
  Vec3 InverseTransformPoint(Vec3 p) const { return Vec3(WorldToLocalMatrix() * Vec4(p, 1.0f)); }
  /// Rotates a direction from local to world space (no scale).
  Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
  Vec3 InverseTransformDirection(Vec3 d) const { return glm::inverse(Rotation()) * d; }
  /// Rotates and scales a vector from local to world space (no translation).
  Vec3 TransformVector(Vec3 v) const { return Vec3(LocalToWorldMatrix() * Vec4(v, 0.0f)); }

  // --- Hierarchy ----------------------------------------------------------------------------
  Transform* Parent() const { return _parent; }
  /// Re-parents. With `worldPositionStays` the world pose is kept; otherwise the local pose
  /// is kept and the world pose follows the new parent. A null parent makes it a root of its
  /// scene. Refuses (returns false) a parent inside its own subtree.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const { return static_cast<int>(_children.size()); }
  Transform& GetChild(int index) const { return *_children.at(static_cast<size_t>(index)); }
  const std::vector<Transform*>& Children() const { return _children; }
  /// Index among the parent's children (or among the scene's roots).
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  /// The descendant at a path of child names separated by '/', or null.
  Transform* Find(std::string_view path) const;
  /// True when this is `other` or lies below it.
  bool IsChildOf(const Transform& other) const;
  Transform& Root();

  /// Increases whenever the world pose of this transform may have changed (its own or an
  /// ancestor's change). Observers keep the value they last saw.
  uint64_t ChangeVersion() const { return _version; }

 private:
  friend class GameObject;
  friend class World;
  void MarkChanged();
  void ComputeWorld() const;

  GameObject* _gameObject;
  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
  Vec3 _localPosition{0.0f};
  Quat _localRotation = IdentityQuat();
  Vec3 _localScale{1.0f};
  mutable Mat4 _world{1.0f};
  mutable Quat _worldRotation = IdentityQuat();
  mutable bool _worldDirty = true;
  mutable Mat4 _worldInverse{1.0f};
  mutable bool _inverseDirty = true;  // set whenever _world is computed again
  uint64_t _version = 1;
  ObjectObserver* _observer = nullptr;  // the object's (see GameObject::SetObserver)
};

}  // namespace tb
