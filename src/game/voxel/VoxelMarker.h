#pragma once
// Put by the voxelizer on every voxel of a creature: the voxel target takes its voxels from
// these markers, and hides (and does not count) the voxels that lie at the back of the model,
// where the player can never see them.

#include "engine/Component.h"

namespace tb {

class VoxelMarker : public Component {
 public:
  TB_COMPONENT(VoxelMarker)

  bool Back = false;  ///< the voxel is enclosed by others on every side the camera can see

  void VisitFields(FieldVisitor& v) override;
};

}  // namespace tb
