/*
 * Registers each rig with the world's CameraBrain and works out the rig's pose. UpdateRig places
 * the rig first and aims it second, so the aim starts from the new position. Without a follow or
 * look-at target, that part of the pose stays as it was.
 */
#include "render/VirtualCamera.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "render/CameraBrain.h"

#include <cmath>

namespace tb {

void VirtualCamera::VisitFields(FieldVisitor& v) {
  v.Field("Priority", Priority);
  v.Field("FieldOfView", FieldOfView);
  v.Field("Follow", Follow);
  v.Field("FollowOffset", FollowOffset);
  v.Field("FollowDamping", FollowDamping);
  v.Field("LookAt", LookAt);
  v.Field("BlendTime", BlendTime);
}

void VirtualCamera::OnCreate() { GetWorld().Service<CameraBrain>().Register(*this); }

void VirtualCamera::OnDestroyed() {
  if (auto* brain = GetWorld().FindService<CameraBrain>()) brain->Unregister(*this);
}

bool VirtualCamera::IsLive() const {
  const auto* brain = GetWorld().FindService<CameraBrain>();
  return brain && brain->LiveRig() == this;
}

void VirtualCamera::UpdateRig(float deltaTime, bool snap) {
  Transform& t = GetTransform();
  if (const Transform* follow = Follow.Get()) {
    const Vec3 target = follow->Position() + follow->Rotation() * FollowOffset;
    Vec3 position = target;
    if (!snap && FollowDamping > 0.0f && deltaTime > 0.0f) {
      // Exponential lag: the same feel at any frame rate.
      const float k = 1.0f - std::exp(-deltaTime / FollowDamping);
      position = t.Position() + (target - t.Position()) * k;
    }
    t.SetPosition(position);
  }
  if (const Transform* look = LookAt.Get()) {
    const Vec3 toTarget = look->Position() - t.Position();
    // Compares squared length, so within 0.00001 units of the target there is no usable direction
    // and the rotation is kept.
    if (glm::dot(toTarget, toTarget) > 1e-10f) t.SetRotation(LookRotation(toTarget, Axis::Up));
  }
}

}  // namespace tb
