#pragma once
// A mesh collider: the triangles of a mesh asset, or their convex hull when `Convex` is set.
// Triangle meshes collide one-sided, with the front faces (counter-clockwise, as drawn) and
// suit static scenery and kinematic bodies; a simulated body always collides with the hull.
// Ray casts against a triangle mesh report the texture coordinate at the hit.

#include "physics/Collider.h"

namespace tb {

class MeshCollider : public Collider {
 public:
  TB_COMPONENT(MeshCollider)

  const Handle<MeshData>& Mesh() const { return _mesh; }
  /// Sets the mesh (null: no shape, the collider takes no part). Editing the mesh's data
  /// takes effect when the mesh is touched (MeshData::Touch).
  void SetMesh(MeshData* mesh);
  void SetMesh(const Handle<MeshData>& mesh) { SetMesh(mesh.Get()); }
  bool Convex() const { return _convex; }
  void SetConvex(bool convex);

  ColliderGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Handle<MeshData> _mesh;
  bool _convex = false;
};

}  // namespace tb
