/*
 * Holds the mesh a collider takes its shape from, set directly or offered by a builder, and
 * describes it as geometry.
 */
#include "physics/MeshCollider.h"

namespace tb {

void MeshCollider::SetMesh(MeshData* mesh) {
  _mesh = Handle<MeshData>();
  if (mesh) _mesh.Assign(mesh, mesh->LifeOf());
  ShapeChanged();
}

void MeshCollider::UseBuiltMesh(MeshData* mesh) {
  // The flag lets a later built mesh replace an earlier one; without it the first would block the
  // rest.
  if (_mesh && !_usesBuiltMesh) return;
  _usesBuiltMesh = true;
  SetMesh(mesh);
}

void MeshCollider::SetConvex(bool convex) {
  if (_convex == convex) return;
  _convex = convex;
  ShapeChanged();
}

ColliderGeometry MeshCollider::Geometry() const {
  ColliderGeometry g;
  g.Type = ColliderGeometry::Kind::Mesh;
  g.Mesh = _mesh.Get();
  g.Convex = _convex;
  return g;
}

void MeshCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v.Field("Mesh", _mesh);
  v.Field("Convex", _convex);
}

}  // namespace tb
