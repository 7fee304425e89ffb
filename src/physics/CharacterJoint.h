#pragma once
// A ball joint with twist and swing limits: shoulders, hips and the neck of a ragdoll.

#include "physics/Joint.h"

namespace tb {

class CharacterJoint : public Joint {
 public:
  TB_COMPONENT(CharacterJoint)

  Vec3 SwingAxis{0.0f, 1.0f, 0.0f};  ///< first swing axis, local space
  float LowTwistLimit = -20.0f;      ///< degrees about Axis
  float HighTwistLimit = 70.0f;
  float Swing1Limit = 40.0f;         ///< degrees either way about SwingAxis (at most 89)
  float Swing2Limit = 40.0f;         ///< degrees either way about the third axis

  JointLimits Limits() const override;
  Vec3 SecondaryAxis() const override { return SwingAxis; }
  void VisitFields(FieldVisitor& v) override;
};

}  // namespace tb
