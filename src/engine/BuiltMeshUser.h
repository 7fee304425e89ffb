#pragma once
// A component that takes the mesh its object's mesh builder makes at run time (the collider of
// a tube swept along a track), so that drawing and physics meet only in the engine.

namespace tb {

class MeshData;

class BuiltMeshUser {
 public:
  virtual ~BuiltMeshUser() = default;
  /// Called each time a builder on the same object makes a new mesh (kept alive by the builder's
  /// mesh filter).
  virtual void UseBuiltMesh(MeshData* mesh) = 0;
};

}  // namespace tb
