#pragma once
// Keeps an object turned with the rider's heading (his model's yaw) during the run; the
// launcher stops it at the shot.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Transform.h"

namespace tb {

class FollowPlayerRotation : public Component {
 public:
  TB_COMPONENT(FollowPlayerRotation)

  Vec3 rotStart{0.0f};
  Handle<Transform> model;

  void VisitFields(FieldVisitor& v) override;
  void StopFollowing() { _stopFollowing = true; }

  void OnFirstFrame() override;
  void OnPhysicsStep() override;

 private:
  bool _stopFollowing = false;
};

}  // namespace tb
