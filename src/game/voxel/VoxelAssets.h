#pragma once
// The shared look of every voxel creature: one palette texture of 16 x 16 colour cells, one
// material that draws it ("Voxel"), and one unit cube mesh per cell ("VoxelCell7") whose
// texture coordinates all point at the centre of that cell. Voxels of one colour share one
// mesh and the one material, so they draw as one instanced batch; and the texture coordinate
// of a ray hit on a voxel's mesh collider is the pixel of the voxel's colour.
//
// The colours themselves are content: content/creatures/Palette.json lists them in cell order;
// the voxelize tool paints content/textures/VoxelPalette.png from it and writes one small voxel
// piece template per cell (content/templates/voxel/cells/VoxelCell7.json) that the creature
// templates instance once per voxel.

#include "engine/Math.h"
#include "engine/MeshData.h"

#include <memory>
#include <string>

namespace tb {

class VoxelAssets {
 public:
  static constexpr int PaletteColumns = 16;
  static constexpr int PaletteRows = 16;
  static constexpr int PaletteCells = PaletteColumns * PaletteRows;
  /// Pixels per cell edge in the palette texture (a cell's centre pixel stays exact however
  /// the texture is filtered).
  static constexpr int CellPixels = 4;
  static constexpr const char* PaletteTextureName = "VoxelPalette";
  static constexpr const char* MaterialName = "Voxel";
  /// The layer of every voxel ("Voxel").
  static constexpr int VoxelLayer = 8;
  static constexpr const char* VoxelLayerName = "Voxel";

  /// "VoxelCell<cell>": the name of the cell's cube mesh and of its voxel piece template.
  static std::string CellName(int cell);
  /// The texture coordinate of the centre of `cell` (cell 0 at the bottom left, rows upward).
  static Vec2 CellUV(int cell);
  /// The cell a texture coordinate falls in, or -1 outside the palette.
  static int CellAt(Vec2 uv);
  /// A unit cube centred on the origin whose every vertex maps to the centre of `cell`.
  static std::shared_ptr<MeshData> BuildCellMesh(int cell);
  /// Registers the cell meshes and the meshes of the content's mesh files (content/meshes,
  /// where tools/combine_cubes keeps combined chunks), and names the voxel layer. Idempotent.
  static void Register();
};

}  // namespace tb
