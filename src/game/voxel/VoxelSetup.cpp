#include "game/voxel/VoxelSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/voxel/TrajectoryPathDrawer.h"
#include "game/voxel/VoxelMarker.h"

namespace tb {

void RegisterVoxelComponents() {
  ComponentRegistry::Register<VoxelMarker>();
  ComponentRegistry::Register<TrajectoryPathDrawer>();
}

}  // namespace tb
