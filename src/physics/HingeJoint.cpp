/*
 * Turns the hinge's settings into limits on the twist axis.
 */
#include "physics/HingeJoint.h"

#include <algorithm>

namespace tb {

JointLimits HingeJoint::Limits() const {
  // Lower 1 above upper -1 frees the twist; the swing axes stay locked at 0.
  if (!UseLimits) return {Vec3(1.0f, 0.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f)};
  // Sorted, since a reversed pair would read as a free axis: 30 and -10 become -10 to 30.
  return {Vec3(std::min(MinAngle, MaxAngle), 0.0f, 0.0f), Vec3(std::max(MinAngle, MaxAngle), 0.0f, 0.0f)};
}

void HingeJoint::VisitFields(FieldVisitor& v) {
  Joint::VisitFields(v);
  v.Field("UseLimits", UseLimits);
  v.Field("MinAngle", MinAngle);
  v.Field("MaxAngle", MaxAngle);
}

}  // namespace tb
