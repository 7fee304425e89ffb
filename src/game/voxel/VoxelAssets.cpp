/*
 * Supplies one cube mesh per palette cell, each coloured by pointing all its texture coordinates
 * at that cell, and loads the prepared meshes from the content directory. CellUV and CellAt
 * convert between cell numbers and texture coordinates and must keep the same row-by-row layout.
 */
#include "game/voxel/VoxelAssets.h"

#include "engine/Asset.h"
#include "engine/ContentPaths.h"
#include "engine/Log.h"
#include "engine/MeshFile.h"
#include "engine/Tags.h"
#include "render/MeshBuilder.h"

#include <cmath>

namespace tb {

std::string VoxelAssets::CellName(int cell) { return "VoxelCell" + std::to_string(cell); }

// Aims at the cell's centre, half a cell from its borders: cell PaletteColumns + 1 is column 1,
// row 1, so u is 1.5 / PaletteColumns.
Vec2 VoxelAssets::CellUV(int cell) {
  const int column = cell % PaletteColumns;
  const int row = cell / PaletteColumns;
  return {(static_cast<float>(column) + 0.5f) / static_cast<float>(PaletteColumns),
          (static_cast<float>(row) + 0.5f) / static_cast<float>(PaletteRows)};
}

int VoxelAssets::CellAt(Vec2 uv) {
  // Written as a negated range test so that NaN coordinates also give -1.
  if (!(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f)) return -1;
  // A coordinate of exactly 1 would land one past the end, so it is pulled back into the last
  // column.
  const int column = std::min(PaletteColumns - 1, static_cast<int>(std::floor(uv.x * static_cast<float>(PaletteColumns))));
  const int row = std::min(PaletteRows - 1, static_cast<int>(std::floor(uv.y * static_cast<float>(PaletteRows))));
  return row * PaletteColumns + column;
}

std::shared_ptr<MeshData> VoxelAssets::BuildCellMesh(int cell) {
  std::shared_ptr<MeshData> mesh = MeshBuilder::Cube(CellName(cell), 1.0f);
  const Vec2 uv = CellUV(cell);
  for (Vec2& t : mesh->UVs) t = uv;
  mesh->Touch();
  return mesh;
}

void VoxelAssets::Register() {
  LayerNames::Set(VoxelLayer, VoxelLayerName);
  for (int cell = 0; cell < PaletteCells; ++cell) {
    const std::string name = CellName(cell);
    // Skipping names already present lets Register run again without adding the cubes twice.
    if (!Assets::Find<MeshData>(name)) Assets::Add(BuildCellMesh(cell));
  }
  // The combined chunks of creatures that tools/combine_cubes prepared.
  std::vector<ContentError> errors;
  MeshFile::LoadDirectory(ContentPaths::Dir() / "meshes", errors);
  for (const ContentError& e : errors) Log::Error("{0}", e.ToString());
}

}  // namespace tb
