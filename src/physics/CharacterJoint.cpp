#include "physics/CharacterJoint.h"

#include <algorithm>
#include <cmath>

namespace tb {

JointLimits CharacterJoint::Limits() const {
  // The middle axis cannot reach a right angle without the frame flipping.
  const float s1 = std::min(std::fabs(Swing1Limit), 89.0f);
  const float s2 = std::min(std::fabs(Swing2Limit), 179.0f);
  return {Vec3(std::min(LowTwistLimit, HighTwistLimit), -s1, -s2),
          Vec3(std::max(LowTwistLimit, HighTwistLimit), s1, s2)};
}

void CharacterJoint::VisitFields(FieldVisitor& v) {
  Joint::VisitFields(v);
  v.Field("SwingAxis", SwingAxis);
  v.Field("LowTwistLimit", LowTwistLimit);
  v.Field("HighTwistLimit", HighTwistLimit);
  v.Field("Swing1Limit", Swing1Limit);
  v.Field("Swing2Limit", Swing2Limit);
}

}  // namespace tb
