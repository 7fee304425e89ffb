#pragma once
// The scene's ambient light, fog and sky. A scene holds one; without it, a soft default ambient,
// no fog and the camera's flat background apply.

#include "engine/Component.h"
#include "engine/Math.h"

namespace tb {

enum class FogMode { Linear, Exponential, ExponentialSquared };

class RenderSettings : public Component {
 public:
  TB_COMPONENT(RenderSettings)

  tb::Color AmbientSky{0.55f, 0.6f, 0.7f, 1.0f};     ///< ambient light from above
  tb::Color AmbientGround{0.3f, 0.27f, 0.25f, 1.0f};  ///< ambient light from below
  float AmbientIntensity = 1.0f;
  bool Fog = false;
  tb::Color FogColor{0.6f, 0.75f, 0.9f, 1.0f};
  FogMode Mode = FogMode::Linear;
  float FogStart = 20.0f;   ///< linear: distance where fog begins
  float FogEnd = 120.0f;    ///< linear: distance where only fog is seen
  float FogDensity = 0.02f; ///< exponential modes
  bool Sky = false;         ///< a gradient behind everything instead of the camera's flat background
  tb::Color SkyTop{0.36f, 0.62f, 0.93f, 1.0f};      ///< straight up
  tb::Color SkyHorizon{0.56f, 0.83f, 0.96f, 1.0f};  ///< at the horizon and below it

  /// How much of a surface at `distance` shows through the fog: 1 clear .. 0 all fog.
  float Visibility(float distance) const;
  /// The settings of the current World's scene (the first active one), or null.
  static RenderSettings* Current();

  void VisitFields(FieldVisitor& v) override;
};

}  // namespace tb
