/*
 * Finds the light that the scene is lit by and exposes a light's settings, including its shadow
 * settings, to field visitors.
 */
#include "render/Light.h"

#include "engine/World.h"

namespace tb {

Vec3 Light::Direction() const { return GetTransform().Forward(); }

Light* Light::Main() {
  if (!World::HasCurrent()) return nullptr;
  Light* found = nullptr;
  World::Current().WalkActive([&](GameObject& o) {
    for (Light* l : o.GetComponents<Light>()) {
      // Disabled lights are passed over, so a later enabled one on the same object can still be
      // chosen.
      if (l->Enabled()) {
        found = l;
        break;
      }
    }
    // The break above leaves only the component loop; returning false once a light is found ends
    // the walk over objects, which keeps the first match.
    return found == nullptr;
  });
  return found;
}

void Light::VisitFields(FieldVisitor& v) {
  v.Field("Color", Color);
  v.Field("Intensity", Intensity);
  // The names stand in the same order as the LightShadows enumerators, so a change to one needs
  // the same change to the other.
  v.Enum("Shadows", Shadows, {"None", "Hard", "Soft"});
  v.Field("ShadowStrength", ShadowStrength);
  v.Field("ShadowDistance", ShadowDistance);
  v.Field("ShadowBias", ShadowBias);
}

}  // namespace tb
