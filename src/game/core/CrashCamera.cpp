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
  // The rig stays on the track's centre line, so the camera never leaves the tube, and stays
  // behind the one of the two that lags, so both are ahead of it, down the tube.
  const SplineSample atRider = track.Project(rider, 0.0f, 1.0f);
  const SplineSample atBoard = track.Project(board, 0.0f, 1.0f);
  const SplineSample& s = atRider.Percent <= atBoard.Percent ? atRider : atBoard;
  const float follow = 1.0f - std::exp(-FollowRate * std::max(dt, 0.0f));
  follower.SetPosition(glm::mix(follower.Position(), s.Position, follow));
  follower.SetRotation(glm::normalize(glm::slerp(follower.Rotation(), LookRotation(s.Forward, Axis::Up), follow)));

  // Flying apart across the tube (not along it) needs a wider look: back off.
  const float across = glm::length((rider - board) - s.Forward * glm::dot(rider - board, s.Forward));
  const float back = std::clamp((across - SpreadSlack) * PullBack, 0.0f, MaxPullBack);
  camera.SetLocalPosition(_cameraLocal - Vec3(0.0f, 0.0f, back));

  const Vec3 toFocus = Focus(rider, board) - camera.Position();
  if (glm::length(toFocus) < 1e-3f) return;
  const float turn = 1.0f - std::exp(-TurnRate * std::max(dt, 0.0f));
  camera.SetRotation(glm::normalize(glm::slerp(camera.Rotation(), LookRotation(toFocus, follower.Up()), turn)));
}

}  // namespace tb
