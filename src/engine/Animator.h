#pragma once
// An animation controller driven by bool parameters: each pose entry turns a part of the
// model (by path below this object) toward a local pose while its parameter is on, and back
// to the part's rest pose when it is off, blending over BlendTime.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Transform.h"

#include <string>
#include <string_view>
#include <vector>

namespace tb {

class Animator : public Component {
 public:
  TB_COMPONENT(Animator)

  /// One part's pose while a parameter is on.
  struct BoolPose {
    std::string Parameter;
    std::string Part;            ///< path below this object ("Body/ArmL"); "." for the object
    Vec3 LocalEuler{0.0f};       ///< degrees, while the parameter is on
    Vec3 LocalPosition{0.0f};    ///< added to the rest position while on
    void VisitFields(FieldVisitor& v) {
      v.Field("Parameter", Parameter);
      v.Field("Part", Part);
      v.Field("LocalEuler", LocalEuler);
      v.Field("LocalPosition", LocalPosition);
    }
  };

  std::vector<BoolPose> Poses;
  float BlendTime = 0.2f;  ///< seconds from rest to pose

  void VisitFields(FieldVisitor& v) override;

  void SetBool(std::string_view parameter, bool value);
  /// False for a parameter never set.
  bool GetBool(std::string_view parameter) const;

  void OnCreate() override;
  void OnUpdate() override;

 private:
  struct Param {
    std::string Name;
    bool Value = false;
  };
  struct PartState {
    Handle<Transform> Part;
    Vec3 RestPosition{0.0f};
    Quat RestRotation = IdentityQuat();
    float Weight = 0.0f;  ///< 0 at rest, 1 at the pose
  };
  std::vector<Param> _params;
  std::vector<PartState> _parts;  ///< parallel to Poses, found on creation
};

}  // namespace tb
