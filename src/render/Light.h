#pragma once
// The scene's sun: a directional light shining along its object's forward (+Z) axis.

#include "engine/Component.h"
#include "engine/Math.h"

namespace tb {

enum class LightShadows { None, Hard, Soft };

class Light : public Component {
 public:
  TB_COMPONENT(Light)

  tb::Color Color{1.0f, 0.96f, 0.9f, 1.0f};
  float Intensity = 1.0f;
  LightShadows Shadows = LightShadows::Soft;
  float ShadowStrength = 0.75f;  ///< 0: shadows invisible .. 1: no light in the shadow
  float ShadowDistance = 60.0f;  ///< shadows are drawn up to this far from the camera
  float ShadowBias = 0.002f;

  /// The direction the light travels in (the object's forward).
  Vec3 Direction() const;
  /// The first active, enabled light of the current World in hierarchy order, or null.
  static Light* Main();

  void VisitFields(FieldVisitor& v) override;
};

}  // namespace tb
