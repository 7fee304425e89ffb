#pragma once
// The look of a scene's surroundings in one settable record: the sky behind everything, the
// fog that swallows what is far, the sun's direction and colour, and the ambient light. A level
// sets it when it loads; the renderer keeps reading the scene's RenderSettings, main Light and
// main camera, which Apply writes. Its defaults are the game scene's own look.

#include "engine/Fields.h"
#include "engine/Math.h"

#include <string>
#include <vector>

namespace tb {

class World;

struct SceneLighting {
  struct SkyLook {
    tb::Color Top{0.36f, 0.62f, 0.93f, 1.0f};      ///< straight up
    tb::Color Horizon{0.56f, 0.83f, 0.96f, 1.0f};  ///< at the horizon and below; the clear colour
    void VisitFields(FieldVisitor& v);
  };
  struct FogLook {
    tb::Color Color{0.56f, 0.83f, 0.96f, 1.0f};
    float Start = 12.0f;  ///< distance where the fog begins
    float End = 90.0f;    ///< distance where only fog is seen
    void VisitFields(FieldVisitor& v);
  };
  struct SunLook {
    Vec3 Rotation{50.0f, -30.0f, 0.0f};  ///< euler degrees of the sun; it shines along its forward
    tb::Color Color{1.0f, 0.96f, 0.9f, 1.0f};
    float Intensity = 0.75f;
    void VisitFields(FieldVisitor& v);
  };
  struct AmbientLook {
    tb::Color Sky{0.58f, 0.64f, 0.76f, 1.0f};     ///< from above
    tb::Color Ground{0.36f, 0.32f, 0.34f, 1.0f};  ///< from below
    float Intensity = 1.0f;
    void VisitFields(FieldVisitor& v);
  };

  SkyLook Sky;
  FogLook Fog;
  SunLook Light;
  AmbientLook Ambient;

  /// Fields "Sky", "Fog", "Light" and "Ambient", each a record of its own.
  void VisitFields(FieldVisitor& v);

  /// A value the renderer cannot draw sensibly: the field's path below the record ("Fog.End")
  /// and what was expected.
  struct Problem {
    std::string Field;
    std::string Message;
  };
  /// Every such value (none for a sound record).
  std::vector<Problem> Problems() const;

  /// Puts the look on `world`'s scene: the first RenderSettings (fog on, ambient, sky
  /// gradient), the main light (turned to Rotation), and every camera's background. A scene
  /// without RenderSettings or a light keeps what it has of the rest.
  void Apply(World& world) const;
};

}  // namespace tb
