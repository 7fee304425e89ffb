#include "game/core/CrashCamera.h"

#include "engine/SplineComponent.h"
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>

namespace tb {

void CrashCamera::Begin(const Transform& camera) {
  _cameraLocal = camera.LocalPosition();
  _begun = true;
}

void CrashCamera::Follow(Transform& follower, Transform& camera, const SplineComponent& track, Vec3 rider, Vec3 board, float dt) {
  if (!_begun) Begin(camera);
  const Vec3 focus = Focus(rider, board);
  // The rig stays on the track's centre line, so the camera never leaves the tube.
  const SplineSample s = track.Project(focus, 0.0f, 1.0f);
  const float follow = 1.0f - std::exp(-FollowRate * std::max(dt, 0.0f));
  follower.SetPosition(glm::mix(follower.Position(), s.Position, follow));
  follower.SetRotation(glm::slerp(follower.Rotation(), LookRotation(s.Forward, Axis::Up), follow));

  const float spread = glm::length(rider - board);
  const float back = std::clamp((spread - SpreadSlack) * PullBack, 0.0f, MaxPullBack);
  camera.SetLocalPosition(_cameraLocal - Vec3(0.0f, 0.0f, back));

  const Vec3 toFocus = focus - camera.Position();
  if (glm::length(toFocus) < 1e-3f) return;
  const float turn = 1.0f - std::exp(-TurnRate * std::max(dt, 0.0f));
  camera.SetRotation(glm::normalize(glm::slerp(camera.Rotation(), LookRotation(toFocus, follower.Up()), turn)));
}

}  // namespace tb
