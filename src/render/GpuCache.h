#pragma once
// GPU copies of meshes and textures, made on first use and rebuilt when the CPU data's
// version changes. An entry whose asset is gone (its life token expired) is freed; an asset
// made later at the same address is never mistaken for it.

#include "engine/MeshData.h"
#include "engine/TextureData.h"
#include "render/Gl.h"

#include <memory>
#include <unordered_map>

namespace tb {

/// A mesh on the GPU: interleaved vertices (position, normal, uv, colour) and indices.
struct GpuMesh {
  GLuint Vao = 0, Vertices = 0, Indices = 0;
  GLsizei IndexCount = 0;
  Bounds LocalBounds;
};

class GpuCache {
 public:
  /// Vertex attribute locations shared by every shader.
  enum Attribute : GLuint { Position = 0, Normal = 1, UV = 2, Color = 3, InstanceModel = 4, InstanceColor = 8 };

  GpuCache() = default;
  ~GpuCache();
  GpuCache(const GpuCache&) = delete;
  GpuCache& operator=(const GpuCache&) = delete;

  /// The GPU copy of `mesh`, uploaded or refreshed as needed; null for an empty mesh.
  const GpuMesh* Mesh(const MeshData& mesh);
  /// The GPU texture of `texture`, uploaded or refreshed as needed.
  GLuint Texture(const TextureData& texture);
  /// Frees the copies of assets that no longer exist.
  void Collect();

 private:
  struct MeshEntry {
    std::weak_ptr<LifeToken> Life;
    uint64_t Version = 0;
    GpuMesh Gpu;
  };
  struct TextureEntry {
    std::weak_ptr<LifeToken> Life;
    uint64_t Version = 0;
    GLuint Id = 0;
    int Width = 0, Height = 0;
  };
  void Upload(const MeshData& mesh, GpuMesh& gpu);
  static void Free(GpuMesh& gpu);

  std::unordered_map<const MeshData*, MeshEntry> _meshes;
  std::unordered_map<const TextureData*, TextureEntry> _textures;
};

}  // namespace tb
