#pragma once
// The physics layer's component types, for the component registry that content files and
// the checker create components through.

#include "physics/BoxCollider.h"
#include "physics/BoxCollider2D.h"
#include "physics/CapsuleCollider.h"
#include "physics/CharacterJoint.h"
#include "physics/CircleCollider2D.h"
#include "physics/EdgeCollider2D.h"
#include "physics/FixedJoint.h"
#include "physics/HingeJoint.h"
#include "physics/MeshCollider.h"
#include "physics/PolygonCollider2D.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

namespace tb {

/// Calls `visit.template operator()<T>()` for every physics component type T.
template <typename Visit>
void ForEachPhysicsComponentType(Visit&& visit) {
  visit.template operator()<Rigidbody>();
  visit.template operator()<BoxCollider>();
  visit.template operator()<SphereCollider>();
  visit.template operator()<CapsuleCollider>();
  visit.template operator()<MeshCollider>();
  visit.template operator()<CharacterJoint>();
  visit.template operator()<HingeJoint>();
  visit.template operator()<FixedJoint>();
  visit.template operator()<BoxCollider2D>();
  visit.template operator()<CircleCollider2D>();
  visit.template operator()<PolygonCollider2D>();
  visit.template operator()<EdgeCollider2D>();
}

/// Registers every physics component type with the component registry.
void RegisterPhysicsComponents();

}  // namespace tb
