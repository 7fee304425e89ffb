#include "physics/Joint.h"

#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/internal/PhysicsScene.h"

#include <cmath>

namespace tb {

Joint::Joint(const Joint& other)
    : Component(other),
      ConnectedBody(other.ConnectedBody),
      Anchor(other.Anchor),
      Axis(other.Axis),
      EnableCollision(other.EnableCollision) {}

Vec3 Joint::SecondaryAxis() const {
  // Any axis across the main one will do for joints without a swing axis of their own.
  const Vec3 a = SafeNormalize(Axis);
  return std::fabs(a.y) < 0.9f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
}

void Joint::VisitFields(FieldVisitor& v) {
  v.Field("ConnectedBody", ConnectedBody);
  v.Field("Anchor", Anchor);
  v.Field("Axis", Axis);
  v.Field("EnableCollision", EnableCollision);
}

void Joint::OnCreate() { GetWorld().Service<PhysicsWorld>().Scene().Register(*this); }

void Joint::OnDestroyed() {
  if (PhysicsWorld* world = GetWorld().FindService<PhysicsWorld>()) world->Scene().Unregister(*this);
}

}  // namespace tb
