/*
 * Registers 2D colliders with the 2D physics scene, takes them out on destruction and passes on
 * changes in between. The setters store the new value before calling ShapeChanged, so a scene that
 * reads the geometry during the call sees the new outline.
 */
#include "physics/Collider2D.h"

#include "engine/World.h"
#include "physics/PhysicsWorld2D.h"
#include "physics/internal/PhysicsScene2D.h"

namespace tb {

Collider2D::Collider2D(const Collider2D& other) : Component(other), _isTrigger(other._isTrigger), _offset(other._offset) {}

void Collider2D::SetIsTrigger(bool trigger) {
  _isTrigger = trigger;
  ShapeChanged();
}

void Collider2D::SetOffset(Vec2 offset) {
  _offset = offset;
  ShapeChanged();
}

void Collider2D::VisitFields(FieldVisitor& v) {
  v.Field("IsTrigger", _isTrigger);
  v.Field("Offset", _offset);
}

void Collider2D::OnCreate() { GetWorld().Service<PhysicsWorld2D>().Scene().Register(*this); }

void Collider2D::OnDestroyed() {
  if (PhysicsWorld2D* world = GetWorld().FindService<PhysicsWorld2D>()) world->Scene().Unregister(*this);
}

void Collider2D::ShapeChanged() {
  // Without a slot the scene holds nothing to update for this collider.
  if (!_slot) return;
  if (PhysicsWorld2D* world = GetWorld().FindService<PhysicsWorld2D>()) world->Scene().Changed(*this);
}

}  // namespace tb
