#pragma once
// Results and options of the physics queries.

#include "engine/Math.h"

namespace tb {

class Collider;
class Rigidbody;
class GameObject;

/// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction {
  UseGlobal,  ///< as the physics world's QueriesHitTriggers says (true by default)
  Ignore,
  Collide
};

struct RaycastHit {
  Vec3 Point{0.0f};
  Vec3 Normal{0.0f};       ///< the surface normal at the hit
  float Distance = 0.0f;   ///< along the ray (for a sphere cast: how far the sphere travelled)
  tb::Collider* Collider = nullptr;
  tb::Rigidbody* Rigidbody = nullptr;  ///< the collider's attached body, or null
  tb::GameObject* Object = nullptr;    ///< the collider's object
  /// Texture coordinate at the hit on a triangle mesh collider ((0, 0) on other shapes).
  Vec2 TextureCoord{0.0f};
  int TriangleIndex = -1;  ///< the triangle of a mesh collider that was hit, or -1
};

}  // namespace tb
