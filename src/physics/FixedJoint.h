#pragma once
// A joint that holds two bodies (or a body and the world) in their relative pose.

#include "physics/Joint.h"

namespace tb {

class FixedJoint : public Joint {
 public:
  TB_COMPONENT(FixedJoint)

  JointLimits Limits() const override { return {}; }
};

}  // namespace tb
