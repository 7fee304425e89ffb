#include "game/voxel/VoxelSetup.h"

#include "engine/ComponentRegistry.h"
#include "game/voxel/UIHealthBar.h"
#include "game/voxel/VoxelMarker.h"
#include "game/voxel/VoxelObjectComponent.h"

namespace tb {

void RegisterVoxelComponents() {
  ComponentRegistry::Register<VoxelMarker>();
  ComponentRegistry::Register<VoxelObjectComponent>();
  ComponentRegistry::Register<UIHealthBar>();
}

}  // namespace tb
