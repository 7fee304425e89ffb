#pragma once
// A rigid body: makes its object, and the colliders on it and below it, one body that the
// physics world moves (simulated) or that code moves (kinematic).
//
// A simulated body writes its pose to its transform after each physics step; setting the
// transform from code teleports it (its velocity is kept). A kinematic body follows its
// transform; MovePosition and MoveRotation move it through the next step with the matching
// velocity, so that it pushes simulated bodies on its way. Bodies that stand still cost
// (almost) nothing per step and fall asleep; forces and velocity changes wake them.
//
// The settings act at once (the body is rebuilt at the next step when its shape changed).

#include "engine/Component.h"
#include "engine/Math.h"

namespace tb {

namespace detail {
struct BodySlot;
class PhysicsScene;
}  // namespace detail

/// How AddForce and AddTorque apply their vector.
enum class ForceMode {
  Force,          ///< newtons, spread over the next step (mass matters)
  Acceleration,   ///< units per second squared over the next step (mass does not matter)
  Impulse,        ///< newton-seconds, at once (mass matters)
  VelocityChange  ///< units per second, at once (mass does not matter)
};

class Rigidbody : public Component {
 public:
  TB_COMPONENT(Rigidbody)
  Rigidbody() = default;
  /// Copies the settings only; the copy is not in any physics world.
  Rigidbody(const Rigidbody& other);

  float Mass() const { return _mass; }
  /// Mass in kilograms (at least a tiny positive value).
  void SetMass(float mass);
  float Drag() const { return _drag; }
  /// Linear drag: the velocity shrinks by the factor 1 / (1 + drag × dt) each step.
  void SetDrag(float drag);
  float AngularDrag() const { return _angularDrag; }
  void SetAngularDrag(float drag);
  bool UseGravity() const { return _useGravity; }
  void SetUseGravity(bool use);
  bool IsKinematic() const { return _isKinematic; }
  /// A kinematic body is moved by code only; a simulated one by forces and contacts.
  void SetIsKinematic(bool kinematic);
  float MaxAngularVelocity() const { return _maxAngularVelocity; }
  /// Spin above this (radians per second) is clamped after each step.
  void SetMaxAngularVelocity(float value);

  /// Linear velocity in world space (for a kinematic body: what its last move gave it).
  Vec3 Velocity() const;
  /// Sets the linear velocity of a simulated body (a kinematic body ignores it).
  void SetVelocity(Vec3 velocity);
  /// Angular velocity in world space, radians per second.
  Vec3 AngularVelocity() const;
  void SetAngularVelocity(Vec3 velocity);

  /// The body's pose: its object's pivot as the physics world holds it.
  Vec3 Position() const;
  Quat Rotation() const;
  /// Centre of mass in world space.
  Vec3 WorldCenterOfMass() const;
  /// Kinematic: moves to `position` through the next step (with the velocity that takes).
  /// Simulated: teleports there at the next step. The transform follows after the step.
  void MovePosition(Vec3 position);
  /// As MovePosition, for the rotation.
  void MoveRotation(Quat rotation);

  /// Pushes the centre of mass (simulated bodies only; wakes the body).
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  /// AddForce with `force` given in the body's local axes.
  void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  /// Pushes at a world point, which also turns the body.
  void AddForceAtPosition(Vec3 force, Vec3 position, ForceMode mode = ForceMode::Force);
  /// Turns the body about a world axis (the vector's length is the amount).
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  /// The push of an explosion at `centre`: along the direction from the centre (lowered by
  /// `upwardsModifier` on the y axis, which throws bodies upward) to the centre of mass,
  /// with `strength` falling linearly to 0 at `radius` (a radius of 0 or less: no fall-off
  /// and no limit). Bodies farther than the radius get nothing.
  void AddExplosionForce(float strength, Vec3 centre, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  /// Puts the body to sleep (it stops until something wakes it).
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

 private:
  friend class detail::PhysicsScene;
  /// Tells the physics world to rebuild the body with the new settings.
  void SettingsChanged();
  float _mass = 1.0f;
  float _drag = 0.0f;
  float _angularDrag = 0.05f;
  bool _useGravity = true;
  bool _isKinematic = false;
  float _maxAngularVelocity = 50.0f;
  // Velocities given before the body is in a physics world.
  Vec3 _velocity{0.0f};
  Vec3 _angularVelocity{0.0f};
  detail::BodySlot* _slot = nullptr;
};

}  // namespace tb
