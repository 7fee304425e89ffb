#pragma once
// Authoring: merges the cubes of a model into chunks. Each chunk is one object, a direct child
// of the combiner's object, with one combined mesh built from a start cube and its near
// neighbours, and either one box collider per cube or a mesh collider. A voxel target without
// voxel markers takes those direct children as its voxels. Run by the authors
// (tools/combine_cubes), never during play; removed objects and components go at once.

#include "engine/Component.h"
#include "engine/Transform.h"
#include "render/Material.h"

#include <vector>

namespace tb {

class MeshFilter;

class CubeCombiner : public Component {
 public:
  TB_COMPONENT(CubeCombiner)

  /// A cube not yet placed in a chunk.
  struct TmpCombineMesh {
    Handle<MeshFilter> Mesh;
  };

  Handle<Transform> CubeParent;  ///< root of the cubes; outside this object, whose children become the chunks
  bool AddCollider = true;       ///< one box collider per cube on each chunk
  float ColliderSize = 0.333f;   ///< edge of those box colliders
  float CombinerRadiusMultiplication = 1.1f;  ///< a chunk's reach, in cube edges
  Handle<Material> CombinedMaterial;          ///< for SetMaterial

  CubeCombiner();
  void VisitFields(FieldVisitor& v) override;
  bool Call(std::string_view method) override;

  /// Makes the chunks from every mesh filter of CubeParent and its active descendants.
  void Combine();
  /// Replaces the chunks with new ones made from `meshes`, taking start cubes from the end.
  void MakeChunks(std::vector<TmpCombineMesh>& meshes);
  /// Destroys every direct child, last to first.
  void RemoveChunks();
  /// Destroys every collider of this object and its active descendants.
  void RemoveAllColliders();
  /// Destroys every box collider of this object and its active descendants.
  void RemoveBoxColliders();
  /// Gives every chunk CombinedMaterial.
  void SetMaterial();
  /// Gives every box collider of this object and its active descendants the edge ColliderSize.
  void ResizeColliders();
  /// Gives every chunk a (non-convex) mesh collider of its combined mesh; its box colliders are disabled.
  void AddMeshColliders();

  /// The cubes not yet placed (empty after a Combine).
  const std::vector<TmpCombineMesh>& PendingMeshes() const { return _tmpCombineMeshes; }

 private:
  void CreateChunk(TmpCombineMesh start, std::vector<TmpCombineMesh>& meshes);
  void AddColliders(GameObject& chunk, const std::vector<TmpCombineMesh>& members);

  std::vector<TmpCombineMesh> _tmpCombineMeshes;
  int _chunksMade = 0;  // names the combined meshes of one combiner apart
};

}  // namespace tb
