#include "game/voxel/VoxelSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/voxel/VoxelMarker.h"

namespace tb {

void RegisterVoxelComponents() {
  ComponentRegistry::Register<VoxelMarker>();
}

}  // namespace tb
