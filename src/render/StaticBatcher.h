#pragma once
// Combines mesh renderers that stay still into chunk meshes, so that thousands of still objects
// (a voxel creature's voxels) cost a few draw calls and no per-frame instance data.
//
// The renderer offers it the mesh renderers it draws in a drawn frame, but a combined one only
// when Unchanged (a read of its pose's version, mesh, material and colour) says something of
// it may have changed; one it stops drawing it tells to Forget. A renderer whose
// mesh, material, colour, shadow flags and world matrix have not changed for a number of drawn
// frames joins a chunk of renderers with the same material and shadow flags under the same
// parent; from then on the chunk draws it, with its vertices already in world space and its
// colour already applied. When anything of it changes (moved, switched off, destroyed, another
// mesh, material or colour) it leaves its chunk, which alone is rebuilt, and is drawn one by one
// again until it has kept still long enough.
//
// Faces that two combined solid meshes share (the touching sides of neighbouring voxels, in
// one chunk or in two) are left out: nothing can see them. When one of the two leaves, the
// other's chunk is rebuilt with its side back. Only meshes that are closed (every edge shared
// by two triangles) take part in that, so a thin wall made of two back-to-back quads keeps
// both; and a shadow caster's side counts as covered only by another caster.

#include "engine/Math.h"
#include "engine/MeshData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tb {

class Material;
class MeshFilter;
class MeshRenderer;
class Transform;

class StaticBatcher {
 public:
  /// What a mesh renderer shows this frame.
  struct Shown {
    const MeshData* Mesh = nullptr;
    const Material* SurfaceMaterial = nullptr;
    Vec4 Color{1.0f};
    Mat4 Model{1.0f};
    bool CastShadows = true;
    bool ReceiveShadows = true;
  };
  /// A chunk as the renderer draws it.
  struct Chunk {
    const Material* SurfaceMaterial = nullptr;
    bool CastShadows = true, ReceiveShadows = true;
    const Transform* Group = nullptr;  // the members' parent, compared only
    std::vector<uint32_t> Members;     // slot indices
    std::shared_ptr<MeshData> Mesh;    // world-space geometry of the members
    Bounds WorldBounds;
    bool Dirty = false;
  };

  /// Renderers that kept still for this many drawn frames are combined.
  static constexpr int kStillFrames = 10;
  /// Most renderers a chunk holds: bounds what one change costs to rebuild.
  static constexpr size_t kChunkCapacity = 4096;

  StaticBatcher();
  ~StaticBatcher();
  StaticBatcher(const StaticBatcher&) = delete;
  StaticBatcher& operator=(const StaticBatcher&) = delete;

  /// Starts a drawn frame.
  void BeginFrame();
  /// For each enabled mesh renderer of an active object met this frame, with the mesh filter
  /// on its object (or null). Fills `shown` and returns true when the renderer must be drawn
  /// by the caller; false when a chunk draws it (or it shows no mesh).
  bool Offer(MeshRenderer& renderer, const MeshFilter* filter, Shown& shown);
  /// For a renderer that is not drawn (switched off, inactive, being destroyed): it leaves
  /// its chunk and its place is let go.
  void Forget(const MeshRenderer& renderer);
  /// Counts the renderer as met this frame without offering it (see EndFrame).
  void Keep(const MeshRenderer& renderer);
  /// True when a chunk draws the renderer.
  bool Combined(const MeshRenderer& renderer) const;
  /// True when the renderer is combined and Offer would find nothing of it changed: its
  /// pose, mesh, material, colour and shadow flags are the ones its chunk holds. Reads, and
  /// changes nothing; a renderer found unchanged need not be offered this frame.
  bool Unchanged(const MeshRenderer& renderer, const MeshFilter& filter) const;
  /// Ends the frame: changed chunks are rebuilt. With `dropUnmet`, renderers neither offered
  /// nor kept this frame are dropped as well: for a frame in which the caller met every
  /// renderer it draws (after it listed them again, destroyed ones gone).
  void EndFrame(bool dropUnmet = true);

  const std::vector<Chunk>& Chunks() const { return _chunks; }
  /// Renderers combined into chunks right now.
  size_t CombinedCount() const { return _combined; }

 private:
  // A face of a combined solid by its corners in world space (rounded), in sorted order so
  // that both sides of one face give the same key.
  struct FaceKey {
    std::array<std::array<int32_t, 3>, 4> Corners{};
    int Count = 0;
    bool operator==(const FaceKey& o) const { return Count == o.Count && Corners == o.Corners; }
  };
  struct FaceKeyHash {
    size_t operator()(const FaceKey& k) const;
  };
  struct Side {
    uint32_t SlotIndex = 0, Face = 0;
    Vec3 Normal{0.0f};  // outward, unnormalised
  };
  struct Sides {
    Side First, Second;  // the first two met (more than two at one place hide nothing)
    int Count = 0;
  };

  struct Slot {
    // What Unchanged reads each frame first, together.
    const MeshRenderer* Renderer = nullptr;  // compared only; never read through
    uint32_t Generation = 0;
    uint32_t LastSeen = 0;
    bool InUse = false;
    bool CastShadows = true, ReceiveShadows = true;
    int ChunkIndex = -1;   // -1: drawn one by one
    uint64_t TransformVersion = 0;
    const MeshData* Mesh = nullptr;
    uint64_t MeshVersion = 0;
    const Material* SurfaceMaterial = nullptr;
    Vec4 Color{1.0f};
    Mat4 Model{1.0f};
    int Still = 0;         // drawn frames without a change
    uint32_t IndexInChunk = 0;
    std::vector<FaceKey> FaceKeys;  // while combined: its faces in _sides (closed meshes only)
  };
  // A source mesh's faces, found once per mesh version.
  struct MeshFaces;

  uint32_t NewSlot(const MeshRenderer& renderer);
  /// The renderer's slot index if it holds one of this batcher's, else -1.
  int64_t SlotOf(const MeshRenderer& renderer) const;
  void FreeSlot(uint32_t index);
  void Join(uint32_t slot, const Transform* group);
  void Leave(uint32_t slot);
  void Rebuild(Chunk& chunk);
  const MeshFaces& FacesOf(const MeshData& mesh);
  /// Enters or takes out a combined renderer's faces; a chunk whose face it covers or
  /// uncovers is marked for rebuilding.
  void AddFaces(uint32_t slot);
  void RemoveFaces(uint32_t slot);
  void MarkChunkOf(uint32_t slot);
  /// True when another combined solid covers face `face` of `slot` exactly.
  bool Covered(uint32_t slot, size_t face) const;

  std::vector<Slot> _slots;
  std::vector<uint32_t> _freeSlots;
  std::vector<Chunk> _chunks;
  std::unordered_map<const MeshData*, std::unique_ptr<MeshFaces>> _faces;
  // The faces of every combined closed renderer, whichever chunk it is in, so that sides
  // shared across chunks are left out too. Shadow casters and the others apart: a face
  // covered by a solid that casts no shadow still casts its own.
  std::unordered_map<FaceKey, Sides, FaceKeyHash> _sides[2];
  uint32_t _frame = 0;
  size_t _combined = 0;
};

}  // namespace tb
