/*
 * Keeps GPU copies of meshes and textures in two maps keyed by the address of the CPU object. On
 * each request, Mesh and Texture first compare the entry's life token with the asset's, to catch a
 * new asset at a reused address, and then compare versions to decide whether to upload. Collect
 * drops entries whose asset has gone. All of it needs the GL context current, apart from
 * destruction after gl::Unload, which makes no GL calls.
 */
#include "render/GpuCache.h"

#include <algorithm>
#include <vector>

namespace tb {

namespace {
// Has to agree with the attribute offsets and the insert in Upload: 12 floats of 4 bytes make a
// stride of 48 bytes.
constexpr int kFloatsPerVertex = 12;  // position 3, normal 3, uv 2, colour 4

bool Expired(const std::weak_ptr<LifeToken>& life) { return life.expired(); }

// With a buffer bound, GL takes the pointer argument as a byte offset into that buffer, hence the
// cast.
const void* ByteOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// The next smaller mip level of an RGBA8 image: each texel the rounded mean of the (up to)
// 2x2 texels it covers. Made here rather than by glGenerateMipmap because a software driver
// builds a drawing pipeline for that on first use, which costs more than the whole chain.
std::vector<uint8_t> HalveRgba(const std::vector<uint8_t>& src, int width, int height, int& outWidth, int& outHeight) {
  // Halves round down but stop at 1, so a 5x1 image becomes 2x1 and then 1x1.
  outWidth = std::max(1, width / 2);
  outHeight = std::max(1, height / 2);
  std::vector<uint8_t> dst(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 4);
  const auto at = [&](int x, int y, int c) {
    return static_cast<unsigned>(src[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
                                     static_cast<size_t>(c)]);
  };
  for (int y = 0; y < outHeight; ++y) {
    // The clamp matters when a side is already 1: both rows are then row 0, which is counted
    // twice, and the divisor stays 4.
    const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
    for (int x = 0; x < outWidth; ++x) {
      const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
      uint8_t* out = &dst[(static_cast<size_t>(y) * static_cast<size_t>(outWidth) + static_cast<size_t>(x)) * 4];
      for (int c = 0; c < 4; ++c) {
        // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2 and 2 sum to 7, and 9 / 4 gives
        // 2, where 7 / 4 would give 1.
        out[c] = static_cast<uint8_t>((at(x0, y0, c) + at(x1, y0, c) + at(x0, y1, c) + at(x1, y1, c) + 2) / 4);
      }
    }
  }
  return dst;
}
}  // namespace

GpuCache::~GpuCache() {
  if (!gl::Loaded()) return;
  for (auto& [mesh, entry] : _meshes) Free(entry.Gpu);
  for (auto& [texture, entry] : _textures) gl::DeleteTextures(1, &entry.Id);
}

void GpuCache::Free(GpuMesh& gpu) {
  if (gpu.Vao) gl::DeleteVertexArrays(1, &gpu.Vao);
  if (gpu.Vertices) gl::DeleteBuffers(1, &gpu.Vertices);
  if (gpu.Indices) gl::DeleteBuffers(1, &gpu.Indices);
  // Zeroing the names makes Vao 0 again, which is how Mesh and Upload see that the GL objects have
  // to be made anew.
  gpu = {};
}

void GpuCache::Upload(const MeshData& mesh, GpuMesh& gpu) {
  // The vertex layout is set up only once per entry. A later refresh replaces the contents of the
  // same buffers, so what the vertex array recorded stays valid.
  if (!gpu.Vao) {
    gl::GenVertexArrays(1, &gpu.Vao);
    gl::GenBuffers(1, &gpu.Vertices);
    gl::GenBuffers(1, &gpu.Indices);
    gl::BindVertexArray(gpu.Vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, gpu.Vertices);
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    gl::EnableVertexAttribArray(Position);
    gl::VertexAttribPointer(Position, 3, GL_FLOAT, GL_FALSE, stride, ByteOffset(0));
    gl::EnableVertexAttribArray(Normal);
    gl::VertexAttribPointer(Normal, 3, GL_FLOAT, GL_FALSE, stride, ByteOffset(3 * sizeof(float)));
    gl::EnableVertexAttribArray(UV);
    gl::VertexAttribPointer(UV, 2, GL_FLOAT, GL_FALSE, stride, ByteOffset(6 * sizeof(float)));
    gl::EnableVertexAttribArray(Color);
    gl::VertexAttribPointer(Color, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(8 * sizeof(float)));
    // The index buffer binding is part of the vertex array's state, so it has to be made while
    // that array is bound; drawing then needs only the vertex array.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices);
    gl::BindVertexArray(0);
  }
  std::vector<float> vertices;
  vertices.reserve(mesh.Positions.size() * kFloatsPerVertex);
  for (size_t i = 0; i < mesh.Positions.size(); ++i) {
    const Vec3 p = mesh.Positions[i];
    // Normals, UVs and colours may be shorter than the positions; the gaps are filled with an up
    // normal, a zero UV and white.
    const Vec3 n = i < mesh.Normals.size() ? mesh.Normals[i] : Vec3(0, 1, 0);
    const Vec2 uv = i < mesh.UVs.size() ? mesh.UVs[i] : Vec2(0.0f);
    // Qualified because plain Color names the attribute location inside this class.
    const tb::Color c = i < mesh.Colors.size() ? mesh.Colors[i] : tb::Color(1, 1, 1, 1);
    vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
  }
  // Indices that point past the vertices would read outside the buffer: drop their triangles.
  std::vector<uint32_t> indices;
  indices.reserve(mesh.Indices.size());
  const uint32_t count = static_cast<uint32_t>(mesh.Positions.size());
  // Testing t + 2 skips one or two leftover indices at the end that do not make a whole triangle.
  for (size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
    if (mesh.Indices[t] < count && mesh.Indices[t + 1] < count && mesh.Indices[t + 2] < count) {
      indices.insert(indices.end(), {mesh.Indices[t], mesh.Indices[t + 1], mesh.Indices[t + 2]});
    }
  }
  // Unbound first, because binding an index buffer would otherwise change whichever vertex array
  // happened to be bound.
  gl::BindVertexArray(0);
  gl::BindBuffer(GL_ARRAY_BUFFER, gpu.Vertices);
  gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl::BindBuffer(GL_ARRAY_BUFFER, 0);
  // Counts the indices that were kept, so draws match the buffer even when triangles were dropped.
  gpu.IndexCount = static_cast<GLsizei>(indices.size());
  gpu.LocalBounds = mesh.ComputeBounds();
}

// The result points into the map's entry. Adding other meshes leaves it valid, but Collect erases
// the entry once the mesh is gone, so it should not be held across that call.
const GpuMesh* GpuCache::Mesh(const MeshData& mesh) {
  MeshEntry& e = _meshes[&mesh];
  // The address alone cannot tell a mesh from a later one at the same place. An expired or
  // different token means the copy belongs to a former mesh, so it is freed and rebuilt even if
  // the version numbers agree.
  if (e.Gpu.Vao && (Expired(e.Life) || e.Life.lock() != mesh.LifeOf())) {
    Free(e.Gpu);
    e.Version = 0;
  }
  if (e.Version != mesh.Version() || !e.Gpu.Vao) {
    e.Life = mesh.LifeOf();
    Upload(mesh, e.Gpu);
    e.Version = mesh.Version();
  }
  // Null also covers a mesh whose triangles were all dropped for bad indices; its entry stays, so
  // it is not uploaded again until its version changes.
  return e.Gpu.IndexCount > 0 ? &e.Gpu : nullptr;
}

// Follows the same token and version checks as Mesh. The texture is bound only when an upload
// takes place, so a caller has to bind the returned name itself before drawing.
GLuint GpuCache::Texture(const TextureData& texture) {
  TextureEntry& e = _textures[&texture];
  if (e.Id && (Expired(e.Life) || e.Life.lock() != texture.LifeOf())) {
    gl::DeleteTextures(1, &e.Id);
    // Resets the version along with the name, so that the new texture made below is also filled.
    e = {};
  }
  if (!e.Id) gl::GenTextures(1, &e.Id);
  if (e.Version != texture.Version()) {
    e.Life = texture.LifeOf();
    gl::BindTexture(GL_TEXTURE_2D, e.Id);
    // Declares the rows tightly packed, whatever alignment an earlier upload left set.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.Width(), texture.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texture.Bytes().data());
    const bool linear = texture.Filter == TextureFilter::Linear;
    if (linear) {
      std::vector<uint8_t> level = texture.Bytes();
      int w = texture.Width(), h = texture.Height();
      // Runs down to 1x1, since a mipmapped filter needs the full chain for the texture to be
      // complete. An 8x2 image gets levels of 4x1, 2x1 and 1x1. Each level is made from the one
      // before it.
      for (GLint mip = 1; w > 1 || h > 1; ++mip) {
        int halfW = 0, halfH = 0;
        level = HalveRgba(level, w, h, halfW, halfH);
        w = halfW;
        h = halfH;
        gl::TexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      }
    }
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    const GLint wrap = texture.Wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    e.Version = texture.Version();
  }
  return e.Id;
}

// Walks both maps and frees by token alone, so assets that are alive but unused keep their copies.
// The iterator comes from erase when an entry goes, because the erased one is no longer valid.
void GpuCache::Collect() {
  for (auto it = _meshes.begin(); it != _meshes.end();) {
    if (Expired(it->second.Life)) {
      Free(it->second.Gpu);
      it = _meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = _textures.begin(); it != _textures.end();) {
    if (Expired(it->second.Life)) {
      gl::DeleteTextures(1, &it->second.Id);
      it = _textures.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tb
