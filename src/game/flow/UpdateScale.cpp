#include "game/flow/UpdateScale.h"

#include "engine/Transform.h"

#include <cmath>

namespace tb {

void UpdateScale::OnUpdate() {
  const Transform* parent = GetTransform().Parent();
  if (!parent) return;
  const float s = parent->LocalScale().z;
  // A parent flattened to nothing along z leaves no finite length: keep the last scale.
  if (s == 0.0f || !std::isfinite(s)) return;
  const float z = 1.5f / s;
  GetTransform().SetLocalScale(Vec3(0.5f, 0.5f, frontpart ? -z : z));
}

}  // namespace tb
