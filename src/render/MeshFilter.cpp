/*
 * Switches the mesh shown, releasing the filter's hold on an owned one when another replaces it.
 */
#include "render/MeshFilter.h"

namespace tb {

void MeshFilter::SetSharedMesh(MeshData* mesh) {
  SharedMesh = Handle<MeshData>(mesh);
  if (_owned.get() != mesh) _owned.reset();
}

void MeshFilter::SetMesh(std::shared_ptr<MeshData> mesh) {
  _owned = std::move(mesh);
  SharedMesh = Handle<MeshData>(_owned.get());
}

}  // namespace tb
