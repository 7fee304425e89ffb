#pragma once
// A level's own look, carried by its template next to the LevelComponent: the colours of the
// tube (wall, rings round it, the stripes along it), the sky, the fog, the sun and the ambient
// light. When the level is made the theme puts its lighting on the scene and its colours on the
// level's tube surfaces: every renderer below the level whose material is one of `Walls` draws
// the wall with rings, one of `Stripes` the stripe colour. A level without a theme keeps the
// game scene's look.

#include "engine/Component.h"
#include "render/Material.h"
#include "render/SceneLighting.h"

#include <string>
#include <vector>

namespace tb {

class LevelTheme : public Component {
 public:
  TB_COMPONENT(LevelTheme)

  struct TubeLook {
    tb::Color Color{0.8f, 0.87f, 0.95f, 1.0f};      ///< the wall between the rings
    tb::Color RingColor{0.67f, 0.73f, 0.8f, 1.0f};  ///< the rings round the tube
    float RingWidth = 0.42f;                         ///< share of each ring's period in RingColor, 0..1
    tb::Color StripeColor{0.243f, 0.757f, 0.953f, 1.0f};
    std::vector<Handle<Material>> Walls;    ///< the materials of the level's tube walls
    std::vector<Handle<Material>> Stripes;  ///< the materials of the stripes along them
    void VisitFields(FieldVisitor& v);
  };

  TubeLook Tube;
  SceneLighting Lighting;  ///< written as the component's own "Sky", "Fog", "Light", "Ambient"

  /// Fields "Tube", "Sky", "Fog", "Light", "Ambient".
  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;

  /// Values the theme cannot use, as field paths ("Tube.RingWidth", "Fog.End") and what was
  /// expected. The game logs them and leaves out the part they belong to (the tube's colours,
  /// or the lighting), which keeps the scene's own look.
  std::vector<SceneLighting::Problem> Problems() const;

  /// The ring texture of a wall and ring colour (made once, then shared by name).
  static TextureData& RingTexture(tb::Color wall, tb::Color ring, float ringWidth);

 private:
  std::vector<SceneLighting::Problem> TubeProblems() const;
  void ApplyToTube() const;
};

}  // namespace tb
