/*
 * Computes how much shows through fog, finds the settings in force by walking the active objects
 * of the current World, and exposes the fields to visitors. A disabled component is passed over.
 */
#include "render/RenderSettings.h"

#include "engine/World.h"

#include <algorithm>
#include <cmath>

namespace tb {

float RenderSettings::Visibility(float distance) const {
  if (!Fog) return 1.0f;
  distance = std::max(0.0f, distance);
  switch (Mode) {
    case FogMode::Linear:
      // An empty range would divide by zero, so it becomes a hard edge: with both at 20, distance
      // 19 is clear and 20 is all fog.
      if (FogEnd <= FogStart) return distance < FogStart ? 1.0f : 0.0f;
      return std::clamp((FogEnd - distance) / (FogEnd - FogStart), 0.0f, 1.0f);
    case FogMode::Exponential:
      return std::clamp(std::exp(-FogDensity * distance), 0.0f, 1.0f);
    case FogMode::ExponentialSquared: {
      const float d = FogDensity * distance;
      return std::clamp(std::exp(-d * d), 0.0f, 1.0f);
    }
  }
  return 1.0f;
}

RenderSettings* RenderSettings::Current() {
  if (!World::HasCurrent()) return nullptr;
  RenderSettings* found = nullptr;
  World::Current().WalkActive([&](GameObject& o) {
    RenderSettings* s = o.GetComponent<RenderSettings>();
    if (s && s->Enabled()) found = s;
    return found == nullptr;
  });
  return found;
}

void RenderSettings::VisitFields(FieldVisitor& v) {
  v.Field("AmbientSky", AmbientSky);
  v.Field("AmbientGround", AmbientGround);
  v.Field("AmbientIntensity", AmbientIntensity);
  v.Field("Fog", Fog);
  v.Field("FogColor", FogColor);
  // The names must stay in the order of FogMode, since they stand for its values by position.
  v.Enum("FogMode", Mode, {"Linear", "Exponential", "ExponentialSquared"});
  v.Field("FogStart", FogStart);
  v.Field("FogEnd", FogEnd);
  v.Field("FogDensity", FogDensity);
  v.Field("Sky", Sky);
  v.Field("SkyTop", SkyTop);
  v.Field("SkyHorizon", SkyHorizon);
}

}  // namespace tb
