#pragma once
// The base of the colliders: shapes that collide, block queries and report triggers and
// contacts. A collider belongs to the nearest rigid body on its object or above it ("the
// rigid body to which it is attached"); one without a body is static scenery. A collider on
// an inactive object, or disabled, is out of the physics world until it is back.
//
// Shape, trigger flag and material are set through the setters; the physics world takes them
// up at its next step (queries see them at once). The object's scale scales the shape.

#include "engine/Component.h"
#include "engine/MeshData.h"
#include "physics/PhysicsMaterial.h"

namespace tb {

class Rigidbody;
namespace detail {
struct ColliderSlot;
class PhysicsScene;
}  // namespace detail

/// A collider's shape in its object's local space, before the object's scale.
struct ColliderGeometry {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind Type = Kind::Box;
  Vec3 Center{0.0f};
  Vec3 Size{1.0f};          ///< box edge lengths
  float Radius = 0.5f;      ///< sphere and capsule
  float Height = 2.0f;      ///< capsule, end caps included
  int Direction = 1;        ///< capsule axis: 0 x, 1 y, 2 z
  const MeshData* Mesh = nullptr;
  bool Convex = false;      ///< mesh: use its convex hull
};

class Collider : public Component {
 public:
  bool IsTrigger() const { return _isTrigger; }
  /// Triggers report overlaps (enter, stay, exit) and push nothing.
  void SetIsTrigger(bool trigger);

  /// The surface material, or null for the defaults.
  PhysicsMaterial* Material() const { return _material.Get(); }
  /// Sets the surface material; null (or an empty handle) goes back to the defaults.
  void SetMaterial(PhysicsMaterial* material);
  void SetMaterial(const Handle<PhysicsMaterial>& material) { SetMaterial(material.Get()); }

  /// The rigid body this collider belongs to: the nearest on its object or an ancestor, or
  /// null for a static collider.
  Rigidbody* AttachedRigidbody() const;

  /// The shape as built is this much of its size (sizes of primitives scaled about their
  /// centre, meshes about the object's origin); 1 by default. Pieces that must not press on
  /// neighbours they sit flush against use a little less. Not positive or not finite: refused
  /// with an error line.
  float ShapeScale() const { return _shapeScale; }
  void SetShapeScale(float scale);

  /// World-space axis-aligned bounds of the shape, from the object's current transform.
  Bounds GetBounds() const;

  /// The shape as the physics world builds it.
  virtual ColliderGeometry Geometry() const = 0;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

 protected:
  Collider() = default;
  /// Copies the settings only; the copy is not in any physics world.
  Collider(const Collider& other);
  /// Subclasses call this when their shape changed.
  void ShapeChanged();

 private:
  friend class detail::PhysicsScene;
  bool _isTrigger = false;
  float _shapeScale = 1.0f;
  Handle<PhysicsMaterial> _material;
  detail::ColliderSlot* _slot = nullptr;
};

}  // namespace tb
