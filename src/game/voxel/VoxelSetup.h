#pragma once
// Registers the voxel ending's components (launcher, creature, impact, health bar, authoring
// components) with the content loader.

namespace tb {

void RegisterVoxelComponents();

}  // namespace tb
