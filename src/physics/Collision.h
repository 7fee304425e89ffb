#pragma once
// What a contact callback receives: the other side of the contact and the touching points,
// seen from the receiving collider's side.

#include "engine/Math.h"

#include <vector>

namespace tb {

class Collider;
class Rigidbody;
class GameObject;

struct ContactPoint {
  Vec3 Point{0.0f};              ///< world position of the contact
  Vec3 Normal{0.0f, 1.0f, 0.0f}; ///< unit normal from the other collider towards this one
  Collider* ThisCollider = nullptr;   ///< the receiving side's collider
  Collider* OtherCollider = nullptr;
  float Separation = 0.0f;       ///< distance between the surfaces (negative: overlap)
};

struct Collision {
  Collider* OtherCollider = nullptr;
  Rigidbody* OtherRigidbody = nullptr;  ///< the rigid body the other collider is attached to, or null
  GameObject* OtherObject = nullptr;    ///< the other collider's object
  std::vector<ContactPoint> Contacts;   ///< empty on exit
  Vec3 RelativeVelocity{0.0f};          ///< the other side's velocity minus this side's, after the step
  Vec3 Impulse{0.0f};                   ///< total impulse the step applied to this side
};

}  // namespace tb
