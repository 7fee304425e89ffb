#pragma once
// A mesh collider: the triangles of a mesh asset, or their convex hull when `Convex` is set.
// Triangle meshes suit static scenery and kinematic bodies; a simulated body always collides
// with the hull. Ray casts meet a triangle mesh's front faces only (counter-clockwise seen
// from outside, as drawn) and report the texture coordinate at the hit. A mirrored (negative)
// scale counts as its size. Without a mesh of its own it takes the mesh built on its object
// (a swept tube).

#include "engine/BuiltMeshUser.h"
#include "physics/Collider.h"

namespace tb {

class MeshCollider : public Collider, public BuiltMeshUser {
 public:
  TB_COMPONENT(MeshCollider)

  const Handle<MeshData>& Mesh() const { return _mesh; }
  /// Sets the mesh (null: no shape, the collider takes no part). Editing the mesh's data
  /// takes effect when the mesh is touched (MeshData::Touch).
  void SetMesh(MeshData* mesh);
  void SetMesh(const Handle<MeshData>& mesh) { SetMesh(mesh.Get()); }
  bool Convex() const { return _convex; }
  void SetConvex(bool convex);

  /// Takes a built mesh unless content gave the collider a mesh of its own.
  void UseBuiltMesh(MeshData* mesh) override;

  ColliderGeometry Geometry() const override;
  void VisitFields(FieldVisitor& v) override;

 private:
  Handle<MeshData> _mesh;
  bool _convex = false;
  bool _usesBuiltMesh = false;
};

}  // namespace tb
