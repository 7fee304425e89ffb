/*
 * Enters the voxel component types in the registry through which content names them, and registers
 * the shared voxel assets along with them.
 */
#include "game/voxel/VoxelSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/voxel/CannonController.h"
#include "game/voxel/CannonProjectileComponent.h"
#include "game/voxel/VoxelEnemySpawner.h"
#include "game/voxel/SkateLauncher.h"
#include "game/voxel/TrajectoryPredictor.h"
#include "game/voxel/CubeCombiner.h"
#include "game/voxel/PrepareVoxelObject.h"
#include "game/voxel/UIHealthBar.h"
#include "game/voxel/VoxelAssets.h"
#include "game/voxel/TrajectoryPathDrawer.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"

namespace tb {

// Call it before creature templates are loaded: they name VoxelObjectComponent and VoxelMarker by
// type, and the voxel layer and cube meshes that VoxelAssets::Register provides. A new voxel
// component needs its own line here before content can use it.
void RegisterVoxelComponents() {
  ComponentRegistry::Register<VoxelMarker>();
  ComponentRegistry::Register<VoxelObjectComponent>();
  ComponentRegistry::Register<UIHealthBar>();
  ComponentRegistry::Register<SkateLauncher>();
  ComponentRegistry::Register<TrajectoryPredictor>();
  ComponentRegistry::Register<CannonProjectileComponent>();
  ComponentRegistry::Register<CannonController>();
  ComponentRegistry::Register<VoxelEnemySpawner>();
  ComponentRegistry::Register<PrepareVoxelObject>();
  ComponentRegistry::Register<CubeCombiner>();
  // The voxel layer and the per-colour cube meshes that the creature templates name.
  VoxelAssets::Register();
  ComponentRegistry::Register<TrajectoryPathDrawer>();
}

}  // namespace tb
