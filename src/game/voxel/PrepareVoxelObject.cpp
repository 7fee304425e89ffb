/*
 * Turns a model's cubes into uniformly configured voxels, and can add or strip their rigid bodies
 * separately. The three operations are reached by name through Call, and each walks the list that
 * Cubes builds afresh. Configure is shared, so a body gets the same settings whichever operation
 * adds it.
 */
#include "game/voxel/PrepareVoxelObject.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/voxel/VoxelMarker.h"
#include "physics/BoxCollider.h"
#include "physics/Rigidbody.h"
#include "render/MeshRenderer.h"

namespace tb {

namespace {

// Kinematic, so a prepared cube stays where it is instead of falling under gravity.
void Configure(Rigidbody& rb, const PrepareVoxelObject& p) {
  rb.SetMass(p.Mass);
  rb.SetDrag(p.Drag);
  rb.SetAngularDrag(p.AngularDrag);
  rb.SetIsKinematic(true);
}

}  // namespace

void PrepareVoxelObject::VisitFields(FieldVisitor& v) {
  v.Field("Tag", Tag);
  v.Field("Mass", Mass);
  v.Field("Drag", Drag);
  v.Field("AngularDrag", AngularDrag);
  v.Field("ReceiveShadows", ReceiveShadows);
  v.Field("CastShadows", CastShadows);
  v.Field("AddRigidBody", AddRigidBody);
  v.Field("AddCollider", AddCollider);
  v.Field("PrepareAllChildrens", PrepareAllChildrens);
}

bool PrepareVoxelObject::Call(std::string_view method) {
  if (method == "PrepareCubes") PrepareCubes();
  else if (method == "AddRigidBodies") AddRigidBodies();
  else if (method == "RemoveRigidBodies") RemoveRigidBodies();
  else return false;
  return true;
}

std::vector<GameObject*> PrepareVoxelObject::Cubes() const {
  std::vector<GameObject*> cubes;
  if (PrepareAllChildrens) {
    for (Transform* child : GetTransform().Children()) cubes.push_back(&child->GetGameObject());
    return cubes;
  }
  for (VoxelMarker* marker : GetGameObject().GetComponentsInChildren<VoxelMarker>()) cubes.push_back(&marker->GetGameObject());
  return cubes;
}

void PrepareVoxelObject::PrepareCubes() {
  int count = 0;
  const int layer = GetGameObject().Layer();
  for (GameObject* cube : Cubes()) {
    auto* renderer = cube->GetComponent<MeshRenderer>();
    // Cubes without a renderer are left untouched and not counted, so 10 children with one bare
    // group object log 9.
    if (!renderer) continue;
    Rigidbody* rb = cube->GetComponent<Rigidbody>();
    if (AddRigidBody) {
      if (!rb) rb = &cube->AddComponent<Rigidbody>();
    } else if (rb) {
      GetWorld().DestroyImmediate(*rb);
      // Cleared so that the Configure call below does not touch the destroyed body.
      rb = nullptr;
    }
    // Only ever adds: with AddCollider off, a box collider already there stays, unlike a rigid
    // body with AddRigidBody off.
    if (AddCollider && !cube->GetComponent<BoxCollider>()) cube->AddComponent<BoxCollider>();
    renderer->CastShadows = CastShadows;
    renderer->ReceiveShadows = ReceiveShadows;
    // The voxels stand still until they are knocked off: no motion vectors.
    renderer->MotionVectorMode = MotionVectors::ForceNoMotion;
    // Bodies that were already there are configured again too, so changed mass or drag values
    // reach them on a rerun.
    if (rb) Configure(*rb, *this);
    cube->SetTag(Tag);
    cube->SetLayer(layer);
    ++count;
  }
  Log::Info("CUBE COUNT: {0}", count);
}

void PrepareVoxelObject::AddRigidBodies() {
  int count = 0;
  for (GameObject* cube : Cubes()) {
    // Existing bodies keep their own settings here; PrepareCubes is the one that overwrites them.
    if (cube->GetComponent<Rigidbody>()) continue;
    Configure(cube->AddComponent<Rigidbody>(), *this);
    ++count;
  }
  Log::Info("Added rigidbodies: {0}", count);
}

void PrepareVoxelObject::RemoveRigidBodies() {
  int count = 0;
  for (GameObject* cube : Cubes()) {
    Rigidbody* rb = cube->GetComponent<Rigidbody>();
    if (!rb) continue;
    GetWorld().DestroyImmediate(*rb);
    ++count;
  }
  Log::Info("Removed rigidbodies: {0}", count);
}

}  // namespace tb
