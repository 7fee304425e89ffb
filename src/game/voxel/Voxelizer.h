#pragma once
// Turns a creature description (content/creatures/<Name>.json) into a voxel creature template
// (content/templates/voxel/<Name>.json): the creature is a union of shapes on a grid of
// voxels, and every grid cell whose centre lies inside the shapes becomes one voxel object.
//
// Creature file:
//   {"name": "Ogre", "voxelSize": 0.25,            metres per voxel edge
//    "backRule": "Enclosed" | "FrontHemisphere",    which voxels are hidden back voxels (below)
//    "totalDestructionThreshold": 0.2,              optional, for the creature's target
//    "parts": [
//      {"name": "Body", "shapes": [shape ...]},
//      {"name": "ArmL", "mirror": "ArmR", "shapes": [...]}    ArmR: the same part mirrored in x
//    ],
//    "planes": [
//      {"name": "Neck", "position": [0, 3, 0], "size": [2, 0.3, 2], "rotation": [0, 0, 0],
//       "direction": "Up" | "Down" | "Left" | "Right", "mirror": "ShoulderR"}
//    ]}
//   shape: {"box": {"center": [x, y, z], "size": [x, y, z], "rotation": [x, y, z]}}
//          {"sphere": {"center": [...], "radius": r}}
//          {"ellipsoid": {"center": [...], "radii": [x, y, z], "rotation": [...]}}
//          {"capsule": {"from": [...], "to": [...], "radius": r, "radiusTo": r2}}   rounded ends
//          {"cylinder": {"from": [...], "to": [...], "radius": r, "radiusTo": r2}}  flat ends
//          with "color": a palette colour name, "mode": "add" (default) | "paint" | "carve",
//          and "mirror": true to add the shape's mirror image in x as well.
//   Positions and sizes are in metres in the creature's own space: y up, the creature facing
//   -z (towards the rider, who comes from there), x = 0 its plane of symmetry. "radiusTo"
//   tapers a capsule or cylinder from `radius` at `from` to `radiusTo` at `to` (horns, claws).
//
// Shapes apply in file order (a mirrored part right after its source): "add" gives the cells
// inside it its colour and its part (so a later shape overrides earlier ones), "paint" only
// recolours cells already filled (eyes, mouths, stripes), "carve" empties them.
//
// Back voxels (the marker's Back flag: hidden at start-up, not counted in the health):
//   Enclosed         a voxel with all six face neighbours filled: nobody can see it from
//                    anywhere, and it still shows nothing when its neighbours are shot away
//                    except the hole (the default; safe for parts that fall and tumble).
//   FrontHemisphere  also the voxels whose only open face looks along +z, away from the rider,
//                    who only ever sees the creature from its front half.
//
// Template: root (scaled by the voxel size, so that voxels sit at whole grid positions) with
// the VoxelObjectComponent; its children are the parts, each holding its voxels (at most 9,999,
// so that voxel ids stay unique: index among siblings + 10000 * (part index + 1)); the last
// child "CutPlanes" holds the cut planes, each a trigger box on the "Ignore Raycast" layer
// that the target's SliceDestroyPlanes name. Each voxel is an instance of its colour's voxel
// piece template (VoxelAssets.h).

#include "engine/ContentError.h"
#include "engine/ContentJson.h"
#include "engine/Math.h"
#include "engine/TextureData.h"

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tb {

/// The creatures' colours, in palette cell order (content/creatures/Palette.json:
/// {"colors": [{"name": "OgreSkin", "color": "#6FA84A"}, ...]}).
struct VoxelPalette {
  std::vector<std::string> Names;
  std::vector<Color> Colors;
  /// The cell of the colour named `name`, or -1.
  int Find(const std::string& name) const;
};

/// What the voxelizer made of one creature file.
struct VoxelizedCreature {
  struct Voxel {
    glm::ivec3 Cell{0};  ///< grid position: the voxel's centre is Cell * VoxelSize
    int Color = 0;       ///< palette cell
    bool Back = false;
  };
  struct Part {
    std::string Name;
    std::vector<Voxel> Voxels;  ///< bottom to top, then front to back, then left to right
  };
  struct Plane {
    std::string Name;
    Vec3 Position{0.0f};  ///< metres
    Vec3 Size{1.0f};      ///< metres
    Vec3 Rotation{0.0f};  ///< euler degrees
    std::string Direction = "Up";
  };

  std::string Name;
  float VoxelSize = 0.25f;
  float TotalDestructionThreshold = 0.2f;
  std::vector<Part> Parts;  ///< parts left without voxels are dropped
  std::vector<Plane> Planes;

  int VoxelCount() const;
  int BackCount() const;
};

class Voxelizer {
 public:
  /// The most voxels one part may hold (voxel ids give each part 10,000 numbers).
  static constexpr int MaxPartVoxels = 9999;

  /// Reads a palette file's JSON; problems go to `errors` (nothing when any is found).
  static std::optional<VoxelPalette> ReadPalette(const Json& json, const ContentErrorSink& errors);
  /// Voxelizes a creature file's JSON; problems (each with its JSON path) go to `errors`, and
  /// any problem gives nothing, so that a half-built creature is never written.
  static std::optional<VoxelizedCreature> Voxelize(const Json& json, const VoxelPalette& palette, const ContentErrorSink& errors);

  /// The creature's template file content (see the header comment).
  static Json TemplateJson(const VoxelizedCreature& creature);
  /// The voxel piece template of palette cell `cell`.
  static Json CellTemplateJson(int cell);
  /// The palette texture: each colour fills its cell (unused cells are mid grey).
  static std::shared_ptr<TextureData> PaletteTexture(const VoxelPalette& palette);
};

}  // namespace tb
