/*
 * Keeps a rigid body's settings and passes forces, velocities and poses to the Bullet body that
 * the physics scene holds for it. Creation registers the component with the scene and destruction
 * takes it out again. State calls first ask the scene for the live body: with one they work on
 * Bullet's values, without one they fall back to the transform or to velocities stored until the
 * body joins. Pushes and velocity changes leave a kinematic body alone and wake a simulated one.
 */
#include "physics/Rigidbody.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "physics/internal/BulletMath.h"
#include "physics/internal/PhysicsScene.h"

#include <algorithm>
#include <cmath>

namespace tb {

using detail::ToBt;
using detail::ToQuat;
using detail::ToVec;

namespace {
// Null when the world has no physics service, so callers test the result or already hold a live
// body obtained through it.
detail::PhysicsScene* SceneOf(const Component& c) {
  PhysicsWorld* world = c.GetWorld().FindService<PhysicsWorld>();
  return world ? &world->Scene() : nullptr;
}
}  // namespace

// The slot and the stored velocities keep their defaults, so the copy starts at rest and never
// shares the source's slot.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      _mass(other._mass),
      _drag(other._drag),
      _angularDrag(other._angularDrag),
      _useGravity(other._useGravity),
      _isKinematic(other._isKinematic),
      _maxAngularVelocity(other._maxAngularVelocity) {}

void Rigidbody::VisitFields(FieldVisitor& v) {
  v.Field("Mass", _mass);
  v.Field("Drag", _drag);
  v.Field("AngularDrag", _angularDrag);
  v.Field("UseGravity", _useGravity);
  v.Field("IsKinematic", _isKinematic);
  v.Field("MaxAngularVelocity", _maxAngularVelocity);
}

void Rigidbody::OnCreate() { GetWorld().Service<PhysicsWorld>().Scene().Register(*this); }

void Rigidbody::OnDestroyed() {
  if (detail::PhysicsScene* scene = SceneOf(*this)) scene->Unregister(*this);
}

// --- Settings ------------------------------------------------------------------------------

namespace {
// Returns whether the value changed, so repeating a setting causes no rebuild. Setters pass the
// clamped value: SetDrag(-1) on a drag of 0 compares 0 with 0 and does nothing.
template <typename T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void Rigidbody::SettingsChanged() {
  if (!_slot) return;
  if (detail::PhysicsScene* scene = SceneOf(*this)) scene->BodyChanged(*this);
}

void Rigidbody::SetMass(float mass) {
  // AddForce divides by the mass, and Bullet takes a mass of 0 for a static body, hence the
  // positive floor.
  if (Assign(_mass, std::max(mass, 1e-6f))) SettingsChanged();
}
void Rigidbody::SetDrag(float drag) {
  if (Assign(_drag, std::max(drag, 0.0f))) SettingsChanged();
}
void Rigidbody::SetAngularDrag(float drag) {
  if (Assign(_angularDrag, std::max(drag, 0.0f))) SettingsChanged();
}
void Rigidbody::SetUseGravity(bool use) {
  if (Assign(_useGravity, use)) SettingsChanged();
}
void Rigidbody::SetIsKinematic(bool kinematic) {
  if (Assign(_isKinematic, kinematic)) SettingsChanged();
}

void Rigidbody::SetMaxAngularVelocity(float value) {
  _maxAngularVelocity = std::max(value, 0.0f);
  if (_slot) _slot->MaxSpin = _maxAngularVelocity;  // read by every step's write-back
}

// --- State ---------------------------------------------------------------------------------

namespace {
btRigidBody* Live(Rigidbody& rb) {
  detail::PhysicsScene* scene = SceneOf(rb);
  return scene ? scene->Live(rb) : nullptr;
}
const btRigidBody* LiveConst(const Rigidbody& rb) {
  const detail::PhysicsScene* scene = SceneOf(rb);
  return scene ? scene->Live(rb) : nullptr;
}
}  // namespace

Vec3 Rigidbody::Velocity() const {
  if (const btRigidBody* b = LiveConst(*this)) return ToVec(b->getLinearVelocity());
  return _isKinematic ? Vec3(0.0f) : _velocity;
}

void Rigidbody::SetVelocity(Vec3 velocity) {
  if (btRigidBody* b = Live(*this)) {
    if (b->isKinematicObject()) return;
    b->setLinearVelocity(ToBt(velocity));
    // Setting a velocity does not wake a Bullet body; asleep, it would hold the velocity without
    // moving.
    b->activate(true);
    return;
  }
  if (!_isKinematic) _velocity = velocity;
}

Vec3 Rigidbody::AngularVelocity() const {
  if (const btRigidBody* b = LiveConst(*this)) return ToVec(b->getAngularVelocity());
  return _isKinematic ? Vec3(0.0f) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(Vec3 velocity) {
  if (btRigidBody* b = Live(*this)) {
    if (b->isKinematicObject()) return;
    b->setAngularVelocity(ToBt(velocity));
    b->activate(true);
    return;
  }
  if (!_isKinematic) _angularVelocity = velocity;
}

Vec3 Rigidbody::Position() const {
  if (const btRigidBody* b = LiveConst(*this)) {
    // Bullet's pose sits at the centre of mass, so the offset is undone to get the pivot. An
    // unrotated body at (0, 3, 0) with an offset of (0, 1, 0) has its pivot at (0, 2, 0).
    return ToVec((b->getWorldTransform() * SceneOf(*this)->ComOffset(*this).inverse()).getOrigin());
  }
  return GetTransform().Position();
}

Quat Rigidbody::Rotation() const {
  if (const btRigidBody* b = LiveConst(*this)) {
    return ToQuat((b->getWorldTransform() * SceneOf(*this)->ComOffset(*this).inverse()).getRotation());
  }
  return GetTransform().Rotation();
}

Vec3 Rigidbody::WorldCenterOfMass() const {
  if (const btRigidBody* b = LiveConst(*this)) return ToVec(b->getWorldTransform().getOrigin());
  return GetTransform().Position();
}

void Rigidbody::MovePosition(Vec3 position) {
  detail::PhysicsScene* scene = _slot ? SceneOf(*this) : nullptr;
  if (!scene) {
    GetTransform().SetPosition(position);
    return;
  }
  // The null leaves rotation out of this request; MoveRotation does the reverse.
  scene->SetMoveTarget(*this, &position, nullptr);
}

void Rigidbody::MoveRotation(Quat rotation) {
  detail::PhysicsScene* scene = _slot ? SceneOf(*this) : nullptr;
  if (!scene) {
    GetTransform().SetRotation(rotation);
    return;
  }
  scene->SetMoveTarget(*this, nullptr, &rotation);
}

// --- Forces --------------------------------------------------------------------------------

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  btRigidBody* b = Live(*this);
  if (!b) {
    // Not in a world yet: impulses and velocity changes still count when it joins.
    if (_isKinematic) return;
    // An impulse of 10 on a mass of 2 adds 5 to the stored velocity. Force and Acceleration need a
    // step to act over, so without a body they are dropped.
    if (mode == ForceMode::Impulse) _velocity += force / _mass;
    if (mode == ForceMode::VelocityChange) _velocity += force;
    return;
  }
  if (b->isKinematicObject()) return;
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(f); break;
    // Bullet divides by the mass again: 3 on a mass of 2 becomes a force of 6, which accelerates
    // by 3.
    case ForceMode::Acceleration: b->applyCentralForce(f * _mass); break;
    case ForceMode::Impulse: b->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + f); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeForce(Vec3 force, ForceMode mode) { AddForce(Rotation() * force, mode); }

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 position, ForceMode mode) {
  btRigidBody* b = Live(*this);
  if (!b) {
    // Without a body there is no centre of mass to measure an arm from, so only the straight push
    // remains.
    AddForce(force, mode);
    return;
  }
  if (b->isKinematicObject()) return;
  const btVector3 f = ToBt(force);
  // Bullet wants the point relative to the centre of mass, in world axes.
  const btVector3 arm = ToBt(position) - b->getWorldTransform().getOrigin();
  switch (mode) {
    case ForceMode::Force: b->applyForce(f, arm); break;
    case ForceMode::Acceleration: b->applyForce(f * _mass, arm); break;
    case ForceMode::Impulse: b->applyImpulse(f, arm); break;
    case ForceMode::VelocityChange: b->applyImpulse(f * _mass, arm); break;
  }
  b->activate(true);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  btRigidBody* b = Live(*this);
  if (!b) {
    if (_isKinematic) return;
    // Only this mode can be stored: turning an impulse into spin takes the inertia, which needs a
    // live body.
    if (mode == ForceMode::VelocityChange) _angularVelocity += torque;
    return;
  }
  if (b->isKinematicObject()) return;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: b->applyTorque(t); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t); break;
    case ForceMode::Acceleration: {
      // The torque that gives this angular acceleration: the inertia times it.
      const btMatrix3x3& inverse = b->getInvInertiaTensorWorld();
      // A body that cannot turn has a zero inverse inertia, which has no inverse; the call ends
      // without waking it.
      if (std::fabs(inverse.determinant()) < 1e-20f) return;
      b->applyTorque(inverse.inverse() * t);
      break;
    }
  }
  b->activate(true);
}

void Rigidbody::AddExplosionForce(float strength, Vec3 centre, float radius, float upwardsModifier, ForceMode mode) {
  btRigidBody* b = Live(*this);
  if (b && b->isKinematicObject()) return;
  // Without a body, the object's pivot stands in for the centre of mass.
  const Vec3 body = b ? ToVec(b->getWorldTransform().getOrigin()) : GetTransform().Position();
  const float distance = glm::length(body - centre);
  if (radius > 0.0f && distance > radius) return;
  // Distance counts from the true centre, not the lowered one: strength 100 at distance 4 of
  // radius 10 has a fall-off of 0.6 and pushes with 60.
  const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  // The push comes from below the centre by the modifier: bodies are thrown upward.
  const Vec3 direction = SafeNormalize(body - (centre - Vec3(0.0f, upwardsModifier, 0.0f)));
  // A body exactly at the lowered centre has no direction to be pushed in.
  if (glm::dot(direction, direction) == 0.0f) return;
  AddForce(direction * (strength * falloff), mode);
}

void Rigidbody::Sleep() {
  btRigidBody* b = Live(*this);
  if (!b) return;
  // Clears the old motion so that it does not resume on waking; a kinematic body keeps the
  // velocity of its move.
  if (!b->isKinematicObject()) {
    b->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    b->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
  }
  // Forced, because setActivationState ignores the request on a body whose deactivation is
  // disabled.
  b->forceActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (detail::PhysicsScene* scene = _slot ? SceneOf(*this) : nullptr) scene->WakeUp(*this);
}

bool Rigidbody::IsSleeping() const {
  const btRigidBody* b = LiveConst(*this);
  // A body that is not in the simulation counts as awake.
  return b && !b->isActive();
}

}  // namespace tb
