#include "game/skate/GameUtils.h"

#include "engine/Transform.h"

namespace tb {

float GameUtils::FoldAngle(float degrees) { return degrees > 180.0f ? degrees - 360.0f : degrees; }

void GameUtils::ConfigureRagdollPosition(Transform& reference, Transform& ragdoll) {
  ragdoll.SetLocalPosition(reference.LocalPosition());
  ragdoll.SetLocalRotation(reference.LocalRotation());
  // Bones are paired by index: the ragdoll is built as a copy of the live skeleton, and a bone
  // it lacks (a prop in the hand) simply keeps no counterpart.
  const int count = reference.ChildCount();
  for (int i = 0; i < count; ++i) {
    if (i >= ragdoll.ChildCount()) continue;
    ConfigureRagdollPosition(reference.GetChild(i), ragdoll.GetChild(i));
  }
}

}  // namespace tb
