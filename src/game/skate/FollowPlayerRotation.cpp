/*
 * Turns its object by the yaw of the player's model, added to its own starting yaw, until
 * StopFollowing is called.
 */
#include "game/skate/FollowPlayerRotation.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/skate/SkateTubeController.h"

namespace tb {

void FollowPlayerRotation::VisitFields(FieldVisitor& v) {
  v.Field("rotStart", rotStart);
  v.Field("model", model);
}

void FollowPlayerRotation::OnFirstFrame() {
  if (auto* player = GetWorld().FindObjectOfType<SkateTubeController>()) {
    const Transform& t = player->GetTransform();
    // The player's first child replaces any model set beforehand.
    if (t.ChildCount() > 0) model = Handle<Transform>(&t.GetChild(0));
  }
  rotStart = GetTransform().EulerAngles();
}

void FollowPlayerRotation::OnPhysicsStep() {
  if (_stopFollowing || !model) return;
  // A starting yaw of 30 and a model yaw of 45 give 75.
  GetTransform().SetEulerAngles(Vec3(rotStart.x, rotStart.y + Yaw(model->Rotation()), rotStart.z));
}

}  // namespace tb
