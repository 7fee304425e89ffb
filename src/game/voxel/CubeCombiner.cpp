/*
 * Groups cube meshes into chunk objects under this component's object, and edits the colliders and
 * material of those chunks. Combine fills the pending list from CubeParent and hands it to
 * MakeChunks, which clears the old chunks and then calls CreateChunk until no live cube is left.
 * CreateChunk takes its members out of that shared list, so a cube ends up in one chunk only. The
 * other operations work on children that already exist, so they have nothing to change before
 * chunks are made.
 */
#include "game/voxel/CubeCombiner.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "physics/BoxCollider.h"
#include "physics/Collider.h"
#include "physics/MeshCollider.h"
#include "render/MeshBuilder.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"

#include <fmt/format.h>

#include <algorithm>

namespace tb {

namespace {

void Remove(std::vector<CubeCombiner::TmpCombineMesh>& meshes, const MeshFilter* filter) {
  auto it = std::find_if(meshes.begin(), meshes.end(), [&](const auto& m) { return m.Mesh.Get() == filter; });
  if (it != meshes.end()) meshes.erase(it);
}

}  // namespace

CubeCombiner::CubeCombiner() { _tmpCombineMeshes.reserve(2048); }

void CubeCombiner::VisitFields(FieldVisitor& v) {
  v.Field("CubeParent", CubeParent);
  v.Field("AddCollider", AddCollider);
  v.Field("ColliderSize", ColliderSize);
  v.Field("CombinerRadiusMultiplication", CombinerRadiusMultiplication);
  v.Field("CombinedMaterial", CombinedMaterial);
}

bool CubeCombiner::Call(std::string_view method) {
  if (method == "Combine") Combine();
  else if (method == "RemoveChunks") RemoveChunks();
  else if (method == "RemoveAllColliders") RemoveAllColliders();
  else if (method == "RemoveBoxColliders") RemoveBoxColliders();
  else if (method == "SetMaterial") SetMaterial();
  else if (method == "ResizeColliders") ResizeColliders();
  else if (method == "AddMeshColliders") AddMeshColliders();
  else return false;
  return true;
}

void CubeCombiner::Combine() {
  _tmpCombineMeshes.clear();
  if (Transform* parent = CubeParent.Get()) {
    for (MeshFilter* filter : parent->GetGameObject().GetComponentsInChildren<MeshFilter>()) {
      _tmpCombineMeshes.push_back({Handle<MeshFilter>(filter)});
    }
  }
  MakeChunks(_tmpCombineMeshes);
}

// Old chunks go first because RemoveChunks clears the same child list that the new chunks are
// added to. Restarting the counter lets a rerun give the same mesh names, from 0 up.
void CubeCombiner::MakeChunks(std::vector<TmpCombineMesh>& meshes) {
  RemoveChunks();
  _chunksMade = 0;
  // Each chunk takes cubes out of the list, so an index may have run past its end.
  for (int i = static_cast<int>(meshes.size()) - 1; i >= 0; --i) {
    // With 10 cubes, a first chunk of 7 leaves 3, so indices 8 to 3 are skipped and the next start
    // cube is index 2. Entries whose filter is gone are passed over and stay in the list.
    if (i < static_cast<int>(meshes.size()) && meshes[static_cast<size_t>(i)].Mesh) {
      CreateChunk(meshes[static_cast<size_t>(i)], meshes);
    }
  }
}

// The start entry is taken by value because Remove erases the list element it was read from.
void CubeCombiner::CreateChunk(TmpCombineMesh start, std::vector<TmpCombineMesh>& meshes) {
  std::vector<TmpCombineMesh> members{start};
  Remove(meshes, start.Mesh.Get());
  MeshFilter& first = *start.Mesh;
  const MeshData* startMesh = first.GetMesh();
  // Extents are half sizes, hence the doubling. A mesh 1 wide under a parent scale of 0.333 with
  // the multiplier 1.1 reaches 0.366: a face neighbour at 0.333 joins, an edge neighbour at 0.471
  // does not. A start cube without a mesh has reach 0.
  const float edge = startMesh ? 2.0f * startMesh->ComputeBounds().Extents.x : 0.0f;
  const float parentScale = CubeParent ? CubeParent->LocalScale().x : 1.0f;
  const float reach = CombinerRadiusMultiplication * edge * parentScale;
  const Vec3 from = first.GetTransform().Position();
  // Only cubes near the start cube join it, not cubes near those.
  for (int j = static_cast<int>(meshes.size()) - 1; j >= 0; --j) {
    const TmpCombineMesh candidate = meshes[static_cast<size_t>(j)];
    if (!candidate.Mesh) continue;
    if (glm::distance(from, candidate.Mesh->GetTransform().Position()) <= reach) {
      members.push_back(candidate);
      // Counting down keeps the indices still to be visited valid after an erase.
      meshes.erase(meshes.begin() + j);
    }
  }

  World& world = GetWorld();
  GameObject& chunk = GetGameObject().IsTemplate() ? world.CreateTemplateObject("Chunk") : world.CreateObject("Chunk");
  chunk.GetTransform().SetParent(&GetTransform(), true);

  auto& renderer = chunk.AddComponent<MeshRenderer>();
  // The whole chunk takes the start cube's material, whatever its other members had.
  if (auto* r = first.GetGameObject().GetComponent<MeshRenderer>()) renderer.SetSharedMaterial(r->SharedMaterial.Get());
  std::vector<CombineEntry> entries;
  entries.reserve(members.size());
  for (const TmpCombineMesh& m : members) {
    // Each mesh goes in with its cube's world matrix, so cubes sharing one mesh keep their own
    // places. A member without a mesh adds no geometry but still gets a box in AddColliders.
    if (const MeshData* mesh = m.Mesh->GetMesh()) entries.push_back({mesh, m.Mesh->GetTransform().LocalToWorldMatrix()});
  }
  auto& filter = chunk.AddComponent<MeshFilter>();
  filter.SetMesh(MeshBuilder::Combine(fmt::format("{0}Chunk{1}", GetGameObject().Name(), _chunksMade++), entries));
  AddColliders(chunk, members);
}

void CubeCombiner::AddColliders(GameObject& chunk, const std::vector<TmpCombineMesh>& members) {
  if (!AddCollider) return;
  const Transform& self = GetTransform();
  for (const TmpCombineMesh& m : members) {
    auto& box = chunk.AddComponent<BoxCollider>();
    box.SetSize(Vec3(ColliderSize));
    // For an unrotated object of scale one this gives the cube's world position: a cube at x 5
    // with the object at x 2 gives 3 + 2 = 5.
    box.SetCenter(self.InverseTransformPoint(m.Mesh->GetTransform().Position()) + self.Position());
  }
}

void CubeCombiner::RemoveChunks() {
  World& world = GetWorld();
  // The loop ends only because DestroyImmediate takes the child out of the list at once; a
  // deferred destroy would never lower the count.
  while (GetTransform().ChildCount() > 0) {
    world.DestroyImmediate(GetTransform().GetChild(GetTransform().ChildCount() - 1).GetGameObject());
  }
}

void CubeCombiner::RemoveAllColliders() {
  for (Collider* c : GetGameObject().GetComponentsInChildren<Collider>()) GetWorld().DestroyImmediate(*c);
}

void CubeCombiner::RemoveBoxColliders() {
  for (BoxCollider* c : GetGameObject().GetComponentsInChildren<BoxCollider>()) GetWorld().DestroyImmediate(*c);
}

void CubeCombiner::SetMaterial() {
  for (int i = GetTransform().ChildCount() - 1; i >= 0; --i) {
    if (auto* r = GetTransform().GetChild(i).GetGameObject().GetComponent<MeshRenderer>()) r->SetSharedMaterial(CombinedMaterial.Get());
  }
}

void CubeCombiner::ResizeColliders() {
  for (BoxCollider* c : GetGameObject().GetComponentsInChildren<BoxCollider>()) c->SetSize(Vec3(ColliderSize));
}

void CubeCombiner::AddMeshColliders() {
  for (int i = GetTransform().ChildCount() - 1; i >= 0; --i) {
    GameObject& child = GetTransform().GetChild(i).GetGameObject();
    auto* collider = child.GetComponent<MeshCollider>();
    // An existing mesh collider is reused, so a second run refreshes the mesh instead of stacking
    // another collider.
    if (!collider) collider = &child.AddComponent<MeshCollider>();
    auto* filter = child.GetComponent<MeshFilter>();
    collider->SetMesh(filter ? filter->GetMesh() : nullptr);
    collider->SetConvex(false);
    for (BoxCollider* box : child.GetComponents<BoxCollider>()) box->SetEnabled(false);
  }
}

}  // namespace tb
