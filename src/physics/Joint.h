#pragma once
// The base of the joints that link a rigid body to another (or to the world): the links of a
// ragdoll. The joint sits on an object with a Rigidbody; its frame is at `Anchor` with its
// first axis along `Axis` (both in the object's local space). The pose the two bodies have
// when the joint takes effect (the first step at which both are in the world) is its rest
// pose; the fields are read then.

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"

namespace tb {

class Rigidbody;
namespace detail {
struct JointSlot;
class PhysicsScene;
}  // namespace detail

/// Angular limits of a joint about its three frame axes (twist about `Axis`, then the two
/// swing axes), in degrees. A lower limit above the upper one leaves the axis free.
struct JointLimits {
  Vec3 Lower{0.0f};
  Vec3 Upper{0.0f};
};

class Joint : public Component {
 public:
  Handle<Rigidbody> ConnectedBody;  ///< the other body; empty: the joint holds to the world
  Vec3 Anchor{0.0f};                ///< joint position in this object's local space
  Vec3 Axis{1.0f, 0.0f, 0.0f};      ///< twist or hinge axis in this object's local space
  bool EnableCollision = false;     ///< whether the two linked bodies collide with each other

  /// The limits this kind of joint has.
  virtual JointLimits Limits() const = 0;
  /// Second axis of the joint frame, in this object's local space.
  virtual Vec3 SecondaryAxis() const;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

 protected:
  Joint() = default;
  Joint(const Joint& other);

 private:
  friend class detail::PhysicsScene;
  detail::JointSlot* _slot = nullptr;
};

}  // namespace tb
