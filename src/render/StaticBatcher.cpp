#include "render/StaticBatcher.h"

#include "engine/GameObject.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/MeshRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace tb {

namespace {

// Shared faces are found by their corners in world space, rounded to this fraction of a unit:
// far finer than any voxel, coarse enough that the rounding of two neighbours' matrices agrees.
constexpr float kCornerSteps = 4096.0f;

using Corner = std::array<int32_t, 3>;

Corner Quantise(Vec3 p) {
  return {static_cast<int32_t>(std::lround(p.x * kCornerSteps)), static_cast<int32_t>(std::lround(p.y * kCornerSteps)),
          static_cast<int32_t>(std::lround(p.z * kCornerSteps))};
}



bool SameMatrix(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof(Mat4)) == 0; }

}  // namespace

// A face is one triangle, or two triangles that share an edge (a quad); faces are the unit in
// which touching sides are matched.
struct StaticBatcher::MeshFaces {
  std::weak_ptr<LifeToken> Life;
  uint64_t Version = 0;
  bool Closed = false;
  struct Face {
    uint32_t FirstTriangle = 0;
    int Triangles = 1;
    std::array<uint32_t, 4> Corners{};  // vertex indices
    int CornerCount = 3;
  };
  std::vector<Face> Faces;
};

size_t StaticBatcher::FaceKeyHash::operator()(const StaticBatcher::FaceKey& k) const {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < k.Count; ++i) {
    for (int32_t v : k.Corners[static_cast<size_t>(i)]) {
      h ^= static_cast<uint32_t>(v);
      h *= 1099511628211ull;
    }
  }
  return static_cast<size_t>(h);
}

StaticBatcher::StaticBatcher() = default;
StaticBatcher::~StaticBatcher() = default;

// ============================================================================================
// Meeting renderers
// ============================================================================================

void StaticBatcher::BeginFrame() { ++_frame; }

uint32_t StaticBatcher::NewSlot(const MeshRenderer& renderer) {
  uint32_t index;
  if (!_freeSlots.empty()) {
    index = _freeSlots.back();
    _freeSlots.pop_back();
  } else {
    index = static_cast<uint32_t>(_slots.size());
    _slots.emplace_back();
  }
  Slot& s = _slots[index];
  const uint32_t generation = s.Generation;
  s = Slot{};
  s.Generation = generation;
  s.Renderer = &renderer;
  s.InUse = true;
  return index;
}

int64_t StaticBatcher::SlotOf(const MeshRenderer& renderer) const {
  const uint32_t index = renderer._batchSlot;
  if (renderer._batcher != this || index >= _slots.size()) return -1;
  const Slot& s = _slots[index];
  if (!s.InUse || s.Generation != renderer._batchGeneration || s.Renderer != &renderer) return -1;
  return index;
}

void StaticBatcher::FreeSlot(uint32_t index) {
  Slot& s = _slots[index];
  if (s.ChunkIndex >= 0) Leave(index);
  s.InUse = false;
  s.Renderer = nullptr;
  ++s.Generation;
  _freeSlots.push_back(index);
}

void StaticBatcher::Forget(const MeshRenderer& renderer) {
  const int64_t index = SlotOf(renderer);
  if (index >= 0) FreeSlot(static_cast<uint32_t>(index));
}

void StaticBatcher::Keep(const MeshRenderer& renderer) {
  const int64_t index = SlotOf(renderer);
  if (index >= 0) _slots[static_cast<size_t>(index)].LastSeen = _frame;
}

bool StaticBatcher::Combined(const MeshRenderer& renderer) const {
  const int64_t index = SlotOf(renderer);
  return index >= 0 && _slots[static_cast<size_t>(index)].ChunkIndex >= 0;
}

bool StaticBatcher::Unchanged(const MeshRenderer& renderer, const MeshFilter& filter) const {
  const int64_t index = SlotOf(renderer);
  if (index < 0) return false;
  const Slot& s = _slots[static_cast<size_t>(index)];
  if (s.ChunkIndex < 0 || renderer.GetTransform().ChangeVersion() != s.TransformVersion) return false;
  const MeshData* mesh = filter.GetMesh();
  if (!mesh || mesh != s.Mesh || mesh->Version() != s.MeshVersion) return false;
  if (renderer.CastShadows != s.CastShadows || renderer.ReceiveShadows != s.ReceiveShadows) return false;
  const Material& material = renderer.DrawnMaterial();
  return &material == s.SurfaceMaterial && material.Blend == BlendMode::Opaque && renderer.DrawnColor().ToVec4() == s.Color;
}

bool StaticBatcher::Offer(MeshRenderer& renderer, const MeshFilter* filter, Shown& shown) {
  // The renderer's own record of its slot holds only if this batcher made it and the slot is
  // still the one it was given (a freed slot's generation moves on).
  uint32_t index = renderer._batchSlot;
  if (renderer._batcher != this || index >= _slots.size() || !_slots[index].InUse ||
      _slots[index].Generation != renderer._batchGeneration || _slots[index].Renderer != &renderer) {
    index = NewSlot(renderer);
    renderer._batcher = this;
    renderer._batchSlot = index;
    renderer._batchGeneration = _slots[index].Generation;
  }
  Slot& s = _slots[index];
  s.LastSeen = _frame;

  const MeshData* mesh = filter ? filter->GetMesh() : nullptr;
  const Material& material = renderer.DrawnMaterial();
  const Transform& transform = renderer.GetTransform();
  shown.Mesh = mesh;
  shown.SurfaceMaterial = &material;
  shown.Color = renderer.DrawnColor().ToVec4();
  shown.CastShadows = renderer.CastShadows;
  shown.ReceiveShadows = renderer.ReceiveShadows;

  bool same = mesh == s.Mesh && mesh && mesh->Version() == s.MeshVersion && &material == s.SurfaceMaterial &&
              shown.Color == s.Color && shown.CastShadows == s.CastShadows && shown.ReceiveShadows == s.ReceiveShadows &&
              material.Blend == BlendMode::Opaque;
  if (transform.ChangeVersion() != s.TransformVersion) {
    // A pose written again with the same values (a body put back where it was) is no move.
    const Mat4& model = transform.LocalToWorldMatrix();
    if (!SameMatrix(model, s.Model)) {
      same = false;
      s.Model = model;
    }
    s.TransformVersion = transform.ChangeVersion();
  }
  shown.Model = s.Model;
  if (!mesh) {
    if (s.ChunkIndex >= 0) Leave(index);
    s.Mesh = nullptr;
    return false;
  }
  if (same) {
    if (s.ChunkIndex >= 0) return false;
    if (++s.Still >= kStillFrames) {
      Join(index, transform.Parent());
      return false;
    }
    return true;
  }
  if (s.ChunkIndex >= 0) Leave(index);
  s.Still = 0;
  s.Mesh = mesh;
  s.MeshVersion = mesh->Version();
  s.SurfaceMaterial = &material;
  s.Color = shown.Color;
  s.CastShadows = shown.CastShadows;
  s.ReceiveShadows = shown.ReceiveShadows;
  return true;
}

void StaticBatcher::Join(uint32_t index, const Transform* group) {
  Slot& s = _slots[index];
  int chosen = -1;
  // The last open chunk of the same kind: late joiners gather in one chunk, not in all.
  for (size_t i = _chunks.size(); i-- > 0;) {
    const Chunk& c = _chunks[i];
    if (c.SurfaceMaterial == s.SurfaceMaterial && c.CastShadows == s.CastShadows && c.ReceiveShadows == s.ReceiveShadows &&
        c.Group == group && c.Members.size() < kChunkCapacity) {
      chosen = static_cast<int>(i);
      break;
    }
  }
  if (chosen < 0) {
    // An emptied chunk of another kind is reused before a new one is made.
    for (size_t i = 0; i < _chunks.size() && chosen < 0; ++i) {
      if (_chunks[i].Members.empty()) chosen = static_cast<int>(i);
    }
    if (chosen < 0) {
      chosen = static_cast<int>(_chunks.size());
      _chunks.emplace_back();
      _chunks.back().Mesh = std::make_shared<MeshData>("Combined chunk");
    }
    Chunk& c = _chunks[static_cast<size_t>(chosen)];
    c.SurfaceMaterial = s.SurfaceMaterial;
    c.CastShadows = s.CastShadows;
    c.ReceiveShadows = s.ReceiveShadows;
    c.Group = group;
  }
  Chunk& c = _chunks[static_cast<size_t>(chosen)];
  s.ChunkIndex = chosen;
  s.IndexInChunk = static_cast<uint32_t>(c.Members.size());
  c.Members.push_back(index);
  c.Dirty = true;
  ++_combined;
  AddFaces(index);
}

void StaticBatcher::Leave(uint32_t index) {
  RemoveFaces(index);
  Slot& s = _slots[index];
  Chunk& c = _chunks[static_cast<size_t>(s.ChunkIndex)];
  const uint32_t last = c.Members.back();
  c.Members[s.IndexInChunk] = last;
  _slots[last].IndexInChunk = s.IndexInChunk;
  c.Members.pop_back();
  c.Dirty = true;
  s.ChunkIndex = -1;
  s.Still = 0;
  --_combined;
}

void StaticBatcher::EndFrame(bool dropUnmet) {
  for (uint32_t i = 0; dropUnmet && i < _slots.size(); ++i) {
    // Not met this frame: switched off, made inactive or destroyed.
    if (_slots[i].InUse && _slots[i].LastSeen != _frame) FreeSlot(i);
  }
  for (Chunk& c : _chunks) {
    if (c.Dirty) Rebuild(c);
  }
  // Faces of meshes that are gone.
  if (_frame % 120 == 0) {
    for (auto it = _faces.begin(); it != _faces.end();) it = it->second->Life.expired() ? _faces.erase(it) : std::next(it);
  }
}

// ============================================================================================
// Building chunks
// ============================================================================================

const StaticBatcher::MeshFaces& StaticBatcher::FacesOf(const MeshData& mesh) {
  std::unique_ptr<MeshFaces>& entry = _faces[&mesh];
  if (entry && !entry->Life.expired() && entry->Life.lock() == mesh.LifeOf() && entry->Version == mesh.Version()) return *entry;
  entry = std::make_unique<MeshFaces>();
  MeshFaces& f = *entry;
  f.Life = mesh.LifeOf();
  f.Version = mesh.Version();
  const size_t vertexCount = mesh.Positions.size();
  const size_t triangles = mesh.Indices.size() / 3;
  // The renderer drops triangles that point past the vertices; so does a chunk, and a mesh
  // with such triangles is not taken for a closed one.
  const auto valid = [&](size_t t) {
    return mesh.Indices[t * 3] < vertexCount && mesh.Indices[t * 3 + 1] < vertexCount && mesh.Indices[t * 3 + 2] < vertexCount;
  };
  bool allValid = true;
  for (size_t t = 0; t < triangles; ++t) allValid = allValid && valid(t);

  // Closed: every edge, by the corners' positions, belongs to exactly two triangles.
  if (allValid && triangles > 0) {
    std::vector<uint32_t> corner(vertexCount);
    std::unordered_map<FaceKey, uint32_t, StaticBatcher::FaceKeyHash> ids;
    for (size_t v = 0; v < vertexCount; ++v) {
      FaceKey k;
      k.Count = 1;
      k.Corners[0] = Quantise(mesh.Positions[v]);
      corner[v] = ids.try_emplace(k, static_cast<uint32_t>(ids.size())).first->second;
    }
    std::unordered_map<uint64_t, int> edges;
    for (size_t t = 0; t < triangles; ++t) {
      for (size_t e = 0; e < 3; ++e) {
        uint32_t a = corner[mesh.Indices[t * 3 + e]], b = corner[mesh.Indices[t * 3 + (e + 1) % 3]];
        if (a > b) std::swap(a, b);
        ++edges[(static_cast<uint64_t>(a) << 32) | b];
      }
    }
    f.Closed = std::all_of(edges.begin(), edges.end(), [](const auto& e) { return e.second == 2; });
  }

  // Two triangles in a row that share two corners and lie in one plane make a quad.
  for (size_t t = 0; t < triangles;) {
    if (!valid(t)) {
      ++t;
      continue;
    }
    MeshFaces::Face face;
    face.FirstTriangle = static_cast<uint32_t>(t);
    const uint32_t* a = &mesh.Indices[t * 3];
    face.Corners = {a[0], a[1], a[2], 0};
    if (t + 1 < triangles && valid(t + 1)) {
      const uint32_t* b = &mesh.Indices[(t + 1) * 3];
      int shared = 0;
      uint32_t extra = 0;
      for (int i = 0; i < 3; ++i) {
        if (b[i] == a[0] || b[i] == a[1] || b[i] == a[2]) {
          ++shared;
        } else {
          extra = b[i];
        }
      }
      const Vec3 na = glm::cross(mesh.Positions[a[1]] - mesh.Positions[a[0]], mesh.Positions[a[2]] - mesh.Positions[a[0]]);
      const Vec3 nb = glm::cross(mesh.Positions[b[1]] - mesh.Positions[b[0]], mesh.Positions[b[2]] - mesh.Positions[b[0]]);
      const float la = glm::length(na), lb = glm::length(nb);
      if (shared == 2 && la > 0.0f && lb > 0.0f && glm::dot(na, nb) > 0.9999f * la * lb) {
        face.Triangles = 2;
        face.Corners[3] = extra;
        face.CornerCount = 4;
      }
    }
    t += static_cast<size_t>(face.Triangles);
    f.Faces.push_back(face);
  }
  return f;
}

void StaticBatcher::AddFaces(uint32_t index) {
  Slot& s = _slots[index];
  s.FaceKeys.clear();
  const MeshFaces& mf = FacesOf(*s.Mesh);
  if (!mf.Closed) return;
  const bool mirrored = glm::determinant(glm::mat3(s.Model)) < 0.0f;
  auto& table = _sides[s.CastShadows ? 1 : 0];
  s.FaceKeys.reserve(mf.Faces.size());
  for (size_t fi = 0; fi < mf.Faces.size(); ++fi) {
    const MeshFaces::Face& face = mf.Faces[fi];
    FaceKey key;
    key.Count = face.CornerCount;
    Vec3 world[4] = {Vec3(0.0f), Vec3(0.0f), Vec3(0.0f), Vec3(0.0f)};
    for (int c = 0; c < face.CornerCount; ++c) {
      world[c] = Vec3(s.Model * Vec4(s.Mesh->Positions[face.Corners[static_cast<size_t>(c)]], 1.0f));
      key.Corners[static_cast<size_t>(c)] = Quantise(world[c]);
    }
    // At most four corners: sorted in place.
    for (size_t i = 1; i < static_cast<size_t>(face.CornerCount); ++i) {
      for (size_t j = i; j > 0 && key.Corners[j] < key.Corners[j - 1]; --j) std::swap(key.Corners[j], key.Corners[j - 1]);
    }
    // A mirrored matrix turns the winding, so the cross product points in.
    const Vec3 normal = glm::cross(world[1] - world[0], world[2] - world[0]) * (mirrored ? -1.0f : 1.0f);
    Sides& sides = table[key];
    const Side side{index, static_cast<uint32_t>(fi), normal};
    if (sides.Count == 0) {
      sides.First = side;
    } else if (sides.Count == 1) {
      sides.Second = side;
      // The other side's chunk now has a covered face.
      MarkChunkOf(sides.First.SlotIndex);
    } else if (sides.Count == 2) {
      // A third face at one place: what the two covered each other shows again.
      MarkChunkOf(sides.First.SlotIndex);
      MarkChunkOf(sides.Second.SlotIndex);
    }
    ++sides.Count;
    s.FaceKeys.push_back(key);
  }
}

void StaticBatcher::MarkChunkOf(uint32_t slot) {
  if (slot >= _slots.size()) return;
  const int chunk = _slots[slot].ChunkIndex;
  if (chunk >= 0) _chunks[static_cast<size_t>(chunk)].Dirty = true;
}

void StaticBatcher::RemoveFaces(uint32_t index) {
  Slot& s = _slots[index];
  auto& table = _sides[s.CastShadows ? 1 : 0];
  for (const FaceKey& key : s.FaceKeys) {
    auto it = table.find(key);
    if (it == table.end()) continue;
    Sides& sides = it->second;
    // Whatever this face covered, or was covered with, is drawn again.
    if (sides.Count >= 1 && sides.First.SlotIndex != index) MarkChunkOf(sides.First.SlotIndex);
    if (sides.Count >= 2 && sides.Second.SlotIndex != index) MarkChunkOf(sides.Second.SlotIndex);
    // The record keeps the first two faces met; a later one leaves them as they are.
    if (sides.Count == 2 && sides.First.SlotIndex == index) sides.First = sides.Second;
    if (--sides.Count <= 0) table.erase(it);
  }
  s.FaceKeys.clear();
}

bool StaticBatcher::Covered(uint32_t index, size_t face) const {
  const Slot& s = _slots[index];
  if (face >= s.FaceKeys.size()) return false;
  const auto& table = _sides[s.CastShadows ? 1 : 0];
  const auto it = table.find(s.FaceKeys[face]);
  if (it == table.end() || it->second.Count != 2) return false;
  const Sides& sides = it->second;
  const bool first = sides.First.SlotIndex == index && sides.First.Face == face;
  const bool second = sides.Second.SlotIndex == index && sides.Second.Face == face;
  if (!first && !second) return false;
  // Exactly two faces, turned against each other: both hidden.
  const Vec3 a = sides.First.Normal, b = sides.Second.Normal;
  const float la = glm::length(a), lb = glm::length(b);
  return la > 0.0f && lb > 0.0f && glm::dot(a, b) <= -0.999f * la * lb;
}

void StaticBatcher::Rebuild(Chunk& chunk) {
  chunk.Dirty = false;
  MeshData& out = *chunk.Mesh;
  out.Positions.clear();
  out.Normals.clear();
  out.UVs.clear();
  out.Colors.clear();
  out.Indices.clear();

  std::vector<const MeshFaces*> faces(chunk.Members.size());
  for (size_t m = 0; m < chunk.Members.size(); ++m) faces[m] = &FacesOf(*_slots[chunk.Members[m]].Mesh);

  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  std::vector<int64_t> remap;
  for (size_t m = 0; m < chunk.Members.size(); ++m) {
    const Slot& s = _slots[chunk.Members[m]];
    const MeshData& mesh = *s.Mesh;
    const Mat4& model = s.Model;
    // As the surface shader does: scale each column back out so stretched objects keep true
    // normals.
    const glm::mat3 m3(model);
    const Vec3 scale2(glm::dot(m3[0], m3[0]), glm::dot(m3[1], m3[1]), glm::dot(m3[2], m3[2]));
    const bool mirrored = glm::determinant(m3) < 0.0f;
    remap.assign(mesh.Positions.size(), -1);
    const auto vertex = [&](uint32_t v) {
      if (remap[v] >= 0) return static_cast<uint32_t>(remap[v]);
      const Vec3 p = Vec3(model * Vec4(mesh.Positions[v], 1.0f));
      const Vec3 n = v < mesh.Normals.size() ? mesh.Normals[v] : Vec3(0, 1, 0);
      const Vec2 uv = v < mesh.UVs.size() ? mesh.UVs[v] : Vec2(0.0f);
      const Color vc = v < mesh.Colors.size() ? mesh.Colors[v] : Color(1, 1, 1, 1);
      out.Positions.push_back(p);
      out.Normals.push_back(m3 * (n / glm::max(scale2, Vec3(1e-8f))));
      out.UVs.push_back(uv);
      out.Colors.push_back(Color(vc.r * s.Color.x, vc.g * s.Color.y, vc.b * s.Color.z, vc.a * s.Color.w));
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
      remap[v] = static_cast<int64_t>(out.Positions.size() - 1);
      return static_cast<uint32_t>(remap[v]);
    };
    const MeshFaces& mf = *faces[m];
    for (size_t fi = 0; fi < mf.Faces.size(); ++fi) {
      if (Covered(chunk.Members[m], fi)) continue;
      const MeshFaces::Face& face = mf.Faces[fi];
      for (int t = 0; t < face.Triangles; ++t) {
        const uint32_t* tri = &mesh.Indices[(static_cast<size_t>(face.FirstTriangle) + static_cast<size_t>(t)) * 3];
        const uint32_t a = vertex(tri[0]), b = vertex(tri[1]), c = vertex(tri[2]);
        // A mirrored matrix turns the triangle's winding; in world space it must face out again.
        if (mirrored) {
          out.Indices.insert(out.Indices.end(), {a, c, b});
        } else {
          out.Indices.insert(out.Indices.end(), {a, b, c});
        }
      }
    }
  }
  chunk.WorldBounds = out.Positions.empty() ? Bounds{} : Bounds::FromMinMax(lo, hi);
  out.Touch();
}

}  // namespace tb
