/*
 * Carries the marker's flag under the content key "Back".
 */
#include "game/voxel/VoxelMarker.h"

namespace tb {

void VoxelMarker::VisitFields(FieldVisitor& v) { v.Field("Back", Back); }

}  // namespace tb
