/*
 * Carries a scene's look from one settable record to the world objects that hold it for drawing.
 * VisitFields exposes the record under nested field names, Problems reports out-of-range values
 * under those same paths, and Apply copies the values into the world. Apply does not call
 * Problems, so a caller that wants bad values caught has to check before applying.
 */
#include "render/SceneLighting.h"

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/World.h"
#include "render/Light.h"
#include "render/RenderSettings.h"

#include <fmt/format.h>

#include <cmath>

namespace tb {

void SceneLighting::SkyLook::VisitFields(FieldVisitor& v) {
  v.Field("Top", Top);
  v.Field("Horizon", Horizon);
}

void SceneLighting::FogLook::VisitFields(FieldVisitor& v) {
  v.Field("Color", Color);
  v.Field("Start", Start);
  v.Field("End", End);
}

void SceneLighting::SunLook::VisitFields(FieldVisitor& v) {
  v.Field("Rotation", Rotation);
  v.Field("Color", Color);
  v.Field("Intensity", Intensity);
}

void SceneLighting::AmbientLook::VisitFields(FieldVisitor& v) {
  v.Field("Sky", Sky);
  v.Field("Ground", Ground);
  v.Field("Intensity", Intensity);
}

void SceneLighting::VisitFields(FieldVisitor& v) {
  v.Field("Sky", Sky);
  v.Field("Fog", Fog);
  v.Field("Light", Light);
  v.Field("Ambient", Ambient);
}

std::vector<SceneLighting::Problem> SceneLighting::Problems() const {
  std::vector<Problem> out;
  // The negated comparison also catches NaN, for which every ordered comparison is false.
  if (!(Fog.Start >= 0.0f)) out.push_back({"Fog.Start", fmt::format("expected a distance of 0 or more, got {0}", Fog.Start)});
  // Equal distances are reported too: with Start 12, an End of 12 fails and 12.5 passes.
  if (!(Fog.End > Fog.Start)) {
    out.push_back({"Fog.End", fmt::format("expected a distance beyond Fog.Start ({0}), got {1}", Fog.Start, Fog.End)});
  }
  if (!(Light.Intensity >= 0.0f && Light.Intensity <= 8.0f)) {
    out.push_back({"Light.Intensity", fmt::format("expected 0 to 8, got {0}", Light.Intensity)});
  }
  if (!(Ambient.Intensity >= 0.0f && Ambient.Intensity <= 8.0f)) {
    out.push_back({"Ambient.Intensity", fmt::format("expected 0 to 8, got {0}", Ambient.Intensity)});
  }
  return out;
}

void SceneLighting::Apply(World& world) const {
  RenderSettings* settings = world.FindObjectOfType<RenderSettings>();
  if (settings) {
    settings->Fog = true;
    settings->Mode = FogMode::Linear;
    settings->FogColor = Fog.Color;
    settings->FogStart = Fog.Start;
    settings->FogEnd = Fog.End;
    settings->AmbientSky = Ambient.Sky;
    settings->AmbientGround = Ambient.Ground;
    settings->AmbientIntensity = Ambient.Intensity;
    settings->Sky = true;
    settings->SkyTop = Sky.Top;
    settings->SkyHorizon = Sky.Horizon;
  }
  // The tb:: is needed because plain Light names the SunLook member here. Only the light this
  // search returns is changed.
  if (tb::Light* sun = world.FindObjectOfType<tb::Light>()) {
    sun->GetTransform().SetEulerAngles(Light.Rotation);
    sun->Color = Light.Color;
    sun->Intensity = Light.Intensity;
  }
  // Uses the same colour as SkyHorizon above, so the cleared background matches the bottom of the
  // sky gradient.
  for (Camera* camera : world.FindObjectsOfType<Camera>()) camera->Background = Sky.Horizon;
}

}  // namespace tb
