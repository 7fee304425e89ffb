#pragma once
// The field of view a virtual camera is meant to have on narrow screens. Data only: the
// scene carries it for the camera set-up; nothing reads it at run time.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "render/VirtualCamera.h"

namespace tb {

class CameraFOV : public Component {
 public:
  TB_COMPONENT(CameraFOV)

  float NarrowScreenFOV = 70.0f;  ///< degrees
  Handle<::tb::VirtualCamera> VirtualCam;

  void VisitFields(FieldVisitor& v) override {
    v.Field("NarrowScreenFOV", NarrowScreenFOV);
    v.Field("VirtualCam", VirtualCam);
  }
};

}  // namespace tb
