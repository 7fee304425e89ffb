#pragma once
// The result of a 2D ray cast.

#include "engine/Math.h"

namespace tb {

class Collider2D;
class GameObject;

struct RaycastHit2D {
  Vec2 Point{0.0f};
  Vec2 Normal{0.0f};       ///< the outline's normal at the hit, facing the ray
  float Distance = 0.0f;   ///< from the ray's origin
  float Fraction = 0.0f;   ///< of the cast distance
  tb::Collider2D* Collider = nullptr;
  tb::GameObject* Object = nullptr;
};

}  // namespace tb
