#pragma once
// The mesh an object shows: a named shared mesh, or one the object owns (combined chunks,
// swept tubes) that lives as long as some filter holds it.

#include "engine/Component.h"
#include "engine/MeshData.h"

#include <memory>

namespace tb {

class MeshFilter : public Component {
 public:
  TB_COMPONENT(MeshFilter)

  Handle<MeshData> SharedMesh;  ///< field "Mesh"

  /// The mesh shown, or null.
  MeshData* GetMesh() const { return SharedMesh.Get(); }
  /// Shows a named (registered) mesh.
  void SetSharedMesh(MeshData* mesh);
  /// Shows a mesh this filter keeps alive (copies of the object share it).
  void SetMesh(std::shared_ptr<MeshData> mesh);

  void VisitFields(FieldVisitor& v) override { v.Field("Mesh", SharedMesh); }

 private:
  std::shared_ptr<MeshData> _owned;
};

}  // namespace tb
