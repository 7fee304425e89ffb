#include "game/core/GameUtils.h"

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "game/core/GameManager.h"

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

bool GameUtils::ReadTurningDrag(float x, const Transform* rotator, Vec2 limits, float sideSpeed, float& splineRotation,
                                float& lastX, float& startX) {
  if (Input::GetMouseButtonDown(0)) {
    startX = lastX = x;
    if (rotator) splineRotation = rotator->LocalEulerAngles().z;
    return false;
  }
  if (!Input::GetMouseButton(0)) return false;
  const float candidate = splineRotation + (x - lastX) * sideSpeed;
  const float folded = FoldAngle(candidate);
  if (folded > limits.y || folded < limits.x) return false;
  splineRotation = candidate;
  lastX = x;
  return true;
}

float GameUtils::PointerViewportX(const Camera* cam) {
  const Vec2 pixels = Input::MousePosition();
  if (cam) return cam->ScreenToViewportPoint(Vec3(pixels, 0.0f)).x;
  const int width = Screen::Width();
  return width > 0 ? pixels.x / static_cast<float>(width) : 0.0f;
}

bool GameUtils::IsPlaying(const Handle<GameManager>& known) {
  // A rider made before the game manager (a hand-built scene) still finds it later.
  const Handle<GameManager> gm = known ? known : GameManager::Instance();
  return gm && gm->GetState() == GameStateEnum::Playing;
}

void GameUtils::FollowWithCamera(Transform& camera, const Transform& follower, float tilt) {
  camera.SetRotation(follower.Rotation());
  const Vec3 e = camera.LocalEulerAngles();
  camera.SetLocalEulerAngles(Vec3(tilt, e.y, e.z));
}

}  // namespace tb
