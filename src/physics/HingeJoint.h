#pragma once
// A hinge: the bodies turn about `Axis` only, within [MinAngle, MaxAngle] when UseLimits.

#include "physics/Joint.h"

namespace tb {

class HingeJoint : public Joint {
 public:
  TB_COMPONENT(HingeJoint)

  bool UseLimits = false;
  float MinAngle = -45.0f;  ///< degrees
  float MaxAngle = 45.0f;

  JointLimits Limits() const override;
  void VisitFields(FieldVisitor& v) override;
};

}  // namespace tb
