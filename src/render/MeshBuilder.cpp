/*
 * Generates vertex and index lists for primitive shapes, swept surfaces and combined meshes. The
 * shape builders and Sweep add vertices first and then pass their indices to AddTriangle or
 * AddQuad, which choose the winding from a facing direction, so corners need not be ordered by
 * hand. Combine instead copies existing indices and corrects them for mirroring. Places that need
 * two normals or two texture coordinates get separate vertices. Sphere and Capsule share
 * RoundBody, and Circle is derived from Arc.
 */
#include "render/MeshBuilder.h"

#include "engine/Asset.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {

// Appends a vertex and returns its index.
uint32_t AddVertex(MeshData& m, Vec3 p, Vec3 n, Vec2 uv) {
  // The three arrays grow together, so one index addresses position, normal and texture coordinate
  // alike.
  m.Positions.push_back(p);
  m.Normals.push_back(n);
  m.UVs.push_back(uv);
  return static_cast<uint32_t>(m.Positions.size() - 1);
}

// Appends a triangle wound counter-clockwise as seen from the side `facing` points to
// (left-handed: (c - a) x (b - a) is the front). Degenerate triangles are dropped.
void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c, Vec3 facing) {
  // The cross product is twice the triangle's area long, so the limit below drops areas under
  // about 5e-8.
  const Vec3 n = glm::cross(m.Positions[c] - m.Positions[a], m.Positions[b] - m.Positions[a]);
  if (glm::dot(n, n) < 1e-14f) return;
  if (glm::dot(n, facing) < 0.0f) std::swap(b, c);
  m.Indices.insert(m.Indices.end(), {a, b, c});
}

// A quad a-b-c-d (in order round its edge) facing `facing`.
void AddQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d, Vec3 facing) {
  AddTriangle(m, a, b, c, facing);
  AddTriangle(m, a, c, d, facing);
}

// Only the sign of a dot product with this sum matters, so it is not normalised. The vertices must
// already carry their final normals.
Vec3 FacingOf(const MeshData& m, uint32_t a, uint32_t b, uint32_t c) { return m.Normals[a] + m.Normals[b] + m.Normals[c]; }

// A latitude-longitude grid round the Y axis; rings above the equator are lifted by `lift`
// and those below lowered by it, which turns a sphere into a capsule.
std::shared_ptr<MeshData> RoundBody(std::string name, float radius, int longitude, int latitude, float lift) {
  auto m = std::make_shared<MeshData>(std::move(name));
  longitude = std::max(3, longitude);
  // An odd count is rounded up, for example 5 to 6.
  latitude = std::max(2, latitude + (latitude % 2));  // even, so that the equator is a ring
  const int columns = longitude + 1;                  // a seam column with its own texture u
  std::vector<int> rings;                             // latitude index per generated ring
  for (int j = 0; j <= latitude; ++j) {
    rings.push_back(j);
    // With latitude 4 a capsule gets rings 0, 1, 2, 2, 3, 4. The two equator rings share their
    // normals but end up 2 * lift apart, and the band between them is the straight wall.
    if (lift > 0.0f && j == latitude / 2) rings.push_back(j);  // the cylinder's lower edge
  }
  const float totalHeight = 2.0f * radius + 2.0f * lift;
  for (size_t r = 0; r < rings.size(); ++r) {
    const int j = rings[r];
    const float theta = Pi * static_cast<float>(j) / static_cast<float>(latitude);  // 0 top
    // Uses the position in the ring list, not j, because both equator rings have the same j; with
    // latitude 4, entries 0 to 2 go up and 3 to 5 go down.
    const bool upper = lift > 0.0f ? (r <= static_cast<size_t>(latitude / 2)) : true;
    const float y = std::cos(theta) * radius + (lift > 0.0f ? (upper ? lift : -lift) : 0.0f);
    for (int i = 0; i < columns; ++i) {
      const float phi = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(longitude);
      const Vec3 n(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
      const Vec3 p(n.x * radius, y, n.z * radius);
      // The last column lies on the first but has u = 1 instead of 0. v grows with height, from 0
      // at the bottom to 1 at the top.
      AddVertex(*m, p, n, Vec2(static_cast<float>(i) / static_cast<float>(longitude), (y + totalHeight * 0.5f) / totalHeight));
    }
  }
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    for (int i = 0; i < longitude; ++i) {
      const auto at = [&](size_t ring, int col) { return static_cast<uint32_t>(ring * static_cast<size_t>(columns) + static_cast<size_t>(col)); };
      const uint32_t a = at(r, i), b = at(r, i + 1), c = at(r + 1, i + 1), d = at(r + 1, i);
      // In the top row a and b fall on the pole, so this triangle has no area and AddTriangle
      // drops it; the second one closes the cap.
      AddTriangle(*m, a, b, c, FacingOf(*m, a, b, c));
      AddTriangle(*m, a, c, d, FacingOf(*m, a, c, d));
    }
  }
  m->Touch();
  return m;
}

}  // namespace

std::shared_ptr<MeshData> MeshBuilder::Cube(std::string name, float size) {
  auto m = std::make_shared<MeshData>(std::move(name));
  const float h = size * 0.5f;
  const Vec3 axes[3] = {Axis::Right, Axis::Up, Axis::Forward};
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      const Vec3 n = axes[axis] * sign;
      // The other two axes follow in cyclic order: for Up, u is Forward and v is Right. Four
      // vertices per face keep the normals flat across the edges, 24 in all.
      const Vec3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
      const uint32_t a = AddVertex(*m, (n - u - v) * h, n, {0, 0});
      const uint32_t b = AddVertex(*m, (n + u - v) * h, n, {1, 0});
      const uint32_t c = AddVertex(*m, (n + u + v) * h, n, {1, 1});
      const uint32_t d = AddVertex(*m, (n - u + v) * h, n, {0, 1});
      // For the negative sides the same corner order runs the other way round when seen from
      // outside; passing n lets AddTriangle correct it.
      AddQuad(*m, a, b, c, d, n);
    }
  }
  m->Touch();
  return m;
}

std::shared_ptr<MeshData> MeshBuilder::Sphere(std::string name, float radius, int longitude, int latitude) {
  return RoundBody(std::move(name), radius, longitude, latitude, 0.0f);
}

std::shared_ptr<MeshData> MeshBuilder::Capsule(std::string name, float radius, float height, int segments) {
  // The distance from the centre to each half sphere's centre: height 2 and radius 0.5 give 0.5.
  const float lift = std::max(0.0f, height * 0.5f - radius);
  // A height of two radii or less gives a nearly round body. The tiny lift keeps RoundBody on its
  // two-equator path, so the vertex layout does not depend on the height.
  return RoundBody(std::move(name), radius, segments, std::max(4, segments / 2), lift > 0.0f ? lift : 1e-4f);
}

std::shared_ptr<MeshData> MeshBuilder::Cylinder(std::string name, float radius, float height, int segments) {
  auto m = std::make_shared<MeshData>(std::move(name));
  segments = std::max(3, segments);
  const float h = height * 0.5f;
  for (int i = 0; i <= segments; ++i) {
    const float phi = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(segments);
    const Vec3 n(std::sin(phi), 0.0f, std::cos(phi));
    const float u = static_cast<float>(i) / static_cast<float>(segments);
    // Each step adds a bottom and a top vertex at 2i and 2i + 1. The extra last pair repeats the
    // first position with u = 1 to close the texture seam.
    AddVertex(*m, n * radius + Vec3(0, -h, 0), n, {u, 0});
    AddVertex(*m, n * radius + Vec3(0, h, 0), n, {u, 1});
  }
  for (int i = 0; i < segments; ++i) {
    const uint32_t a = static_cast<uint32_t>(i * 2);
    // The order bottom, next bottom, next top, top goes round the quad's edge, as AddQuad
    // requires.
    AddQuad(*m, a, a + 2, a + 3, a + 1, m->Normals[a] + m->Normals[a + 2]);
  }
  for (float sign : {1.0f, -1.0f}) {
    const Vec3 n(0, sign, 0);
    // The caps need their own rim vertices, because their normals point along Y while the wall's
    // point outward.
    const uint32_t centre = AddVertex(*m, n * h, n, {0.5f, 0.5f});
    for (int i = 0; i <= segments; ++i) {
      const float phi = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(segments);
      const Vec3 d(std::sin(phi), 0.0f, std::cos(phi));
      AddVertex(*m, d * radius + n * h, n, Vec2(0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f));
    }
    for (int i = 0; i < segments; ++i) {
      // The rim holds segments + 1 vertices after the centre, so the last triangle ends at centre
      // + 1 + segments without wrapping.
      AddTriangle(*m, centre, centre + 1 + static_cast<uint32_t>(i), centre + 2 + static_cast<uint32_t>(i), n);
    }
  }
  m->Touch();
  return m;
}

std::shared_ptr<MeshData> MeshBuilder::Quad(std::string name, float size) {
  auto m = std::make_shared<MeshData>(std::move(name));
  const float h = size * 0.5f;
  const Vec3 n(0, 0, -1);
  const uint32_t a = AddVertex(*m, {-h, -h, 0}, n, {0, 0});
  const uint32_t b = AddVertex(*m, {h, -h, 0}, n, {1, 0});
  const uint32_t c = AddVertex(*m, {h, h, 0}, n, {1, 1});
  const uint32_t d = AddVertex(*m, {-h, h, 0}, n, {0, 1});
  AddQuad(*m, a, b, c, d, n);
  m->Touch();
  return m;
}

std::shared_ptr<MeshData> MeshBuilder::Plane(std::string name, float size, int cells) {
  auto m = std::make_shared<MeshData>(std::move(name));
  cells = std::max(1, cells);
  // With size 10 and 10 cells the step is 1 and the grid runs from -5 to 5, using 11 by 11
  // vertices.
  const float step = size / static_cast<float>(cells), h = size * 0.5f;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const Vec2 uv(static_cast<float>(i) / static_cast<float>(cells), static_cast<float>(j) / static_cast<float>(cells));
      AddVertex(*m, {-h + step * static_cast<float>(i), 0, -h + step * static_cast<float>(j)}, Axis::Up, uv);
    }
  }
  const uint32_t row = static_cast<uint32_t>(cells + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(cells); ++j) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(cells); ++i) {
      const uint32_t a = j * row + i;
      // Cells share corners, since all normals are equal. With 11 vertices to a row, cell i = 2, j
      // = 1 uses 13, 14, 25 and 24.
      AddQuad(*m, a, a + 1, a + row + 1, a + row, Axis::Up);
    }
  }
  m->Touch();
  return m;
}

SweepProfile SweepProfile::Circle(float radius, int segments) {
  SweepProfile p = Arc(radius, segments, 0.0f, 360.0f);
  // The arc repeats its first point at 360 degrees; a closed profile joins it instead.
  p.Points.pop_back();
  p.Normals.pop_back();
  p.Closed = true;
  return p;
}

SweepProfile SweepProfile::Arc(float radius, int segments, float fromDegrees, float toDegrees) {
  SweepProfile p;
  segments = std::max(1, segments);
  // Both ends are included, so n segments give n + 1 points: two segments from 0 to 180 degrees
  // face (0, -1), (1, 0) and (0, 1).
  for (int i = 0; i <= segments; ++i) {
    const float a = (fromDegrees + (toDegrees - fromDegrees) * static_cast<float>(i) / static_cast<float>(segments)) * Deg2Rad;
    const Vec2 n(std::sin(a), -std::cos(a));
    p.Points.push_back(n * radius);
    p.Normals.push_back(n);
  }
  return p;
}

std::shared_ptr<MeshData> MeshBuilder::Sweep(std::string name, const std::vector<PathFrame>& frames,
                                             const SweepProfile& profile, const SweepOptions& options) {
  auto m = std::make_shared<MeshData>(std::move(name));
  const size_t n = profile.Points.size();
  if (frames.size() < 2 || n < 2) return m;
  // A closed profile repeats its first point so that the texture wraps without a smear.
  const size_t columns = profile.Closed ? n + 1 : n;
  std::vector<float> distance(frames.size(), 0.0f);
  for (size_t f = 1; f < frames.size(); ++f) distance[f] = distance[f - 1] + glm::length(frames[f].Position - frames[f - 1].Position);
  // The floor keeps the texture division defined when all frames share one position.
  const float total = std::max(distance.back(), 1e-6f);
  // On a path 10 long, a texture length of 2 makes v run from 0 to 5; a length of 0 makes it end
  // at 1.
  const float repeat = options.TextureLength > 0.0f ? options.TextureLength : total;
  // Only the normals are flipped; the winding follows by itself, because FacingOf reads them.
  const float flip = options.FacesInward ? -1.0f : 1.0f;
  for (size_t f = 0; f < frames.size(); ++f) {
    for (size_t i = 0; i < columns; ++i) {
      // The extra column of a closed profile returns to point 0 while its u reaches 1.
      const size_t k = i % n;
      const Vec3 local(profile.Points[k], 0.0f);
      // A profile with fewer normals than points falls back to the frame's up direction.
      const Vec2 n2 = k < profile.Normals.size() ? profile.Normals[k] : Vec2(0.0f, 1.0f);
      const Vec3 normal = SafeNormalize(frames[f].Rotation * Vec3(n2, 0.0f)) * flip;
      const Vec2 uv(static_cast<float>(i) / static_cast<float>(columns - 1), distance[f] / repeat);
      AddVertex(*m, frames[f].Position + frames[f].Rotation * local, normal, uv);
    }
  }
  for (size_t f = 0; f + 1 < frames.size(); ++f) {
    for (size_t i = 0; i + 1 < columns; ++i) {
      // Vertices lie frame by frame, so a step along the path is a jump of one full row of
      // columns.
      const auto at = [&](size_t ff, size_t ii) { return static_cast<uint32_t>(ff * columns + ii); };
      const uint32_t a = at(f, i), b = at(f, i + 1), c = at(f + 1, i + 1), d = at(f + 1, i);
      AddTriangle(*m, a, b, c, FacingOf(*m, a, b, c));
      AddTriangle(*m, a, c, d, FacingOf(*m, a, c, d));
    }
  }
  // White leaves the colour array empty; Combine fills in white if another part has colours.
  if (options.VertexColor != Color(1, 1, 1, 1)) m->Colors.assign(m->Positions.size(), options.VertexColor);
  m->Touch();
  return m;
}

std::vector<PathFrame> MeshBuilder::SamplePath(const std::function<PathFrame(float percent)>& path, int count) {
  std::vector<PathFrame> frames;
  // Two is the least that keeps count - 1 above zero. A count of 5 samples 0, 0.25, 0.5, 0.75 and
  // 1.
  count = std::max(2, count);
  frames.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) frames.push_back(path(static_cast<float>(i) / static_cast<float>(count - 1)));
  return frames;
}

std::shared_ptr<MeshData> MeshBuilder::Combine(std::string name, const std::vector<CombineEntry>& entries) {
  auto m = std::make_shared<MeshData>(std::move(name));
  // Decided over all entries before any vertex is written: once one part has colours or texture
  // coordinates, each vertex needs a value so that the arrays stay aligned.
  bool anyColors = false, anyUVs = false;
  for (const CombineEntry& e : entries) {
    if (!e.Mesh) continue;
    anyColors = anyColors || !e.Mesh->Colors.empty();
    anyUVs = anyUVs || !e.Mesh->UVs.empty();
  }
  for (const CombineEntry& e : entries) {
    if (!e.Mesh) continue;
    const MeshData& src = *e.Mesh;
    // Taken before this entry's vertices are added; it shifts the entry's indices past those of
    // earlier entries.
    const uint32_t base = static_cast<uint32_t>(m->Positions.size());
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling. It
    // needs a transform that can be inverted, so no axis may be scaled to zero.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(e.Transform)));
    const bool mirrored = glm::determinant(glm::mat3(e.Transform)) < 0.0f;
    for (size_t i = 0; i < src.Positions.size(); ++i) {
      m->Positions.push_back(Vec3(e.Transform * Vec4(src.Positions[i], 1.0f)));
      m->Normals.push_back(i < src.Normals.size() ? SafeNormalize(normalMatrix * src.Normals[i]) : Vec3(0, 1, 0));
      if (anyUVs) m->UVs.push_back(i < src.UVs.size() ? src.UVs[i] : Vec2(0.0f));
      if (anyColors) m->Colors.push_back(i < src.Colors.size() ? src.Colors[i] : Color(1, 1, 1, 1));
    }
    for (size_t t = 0; t + 2 < src.Indices.size(); t += 3) {
      // A mirroring transform turns the winding over; swap two corners to keep fronts outside.
      const uint32_t a = src.Indices[t], b = src.Indices[t + 1], c = src.Indices[t + 2];
      if (mirrored) {
        m->Indices.insert(m->Indices.end(), {base + a, base + c, base + b});
      } else {
        m->Indices.insert(m->Indices.end(), {base + a, base + b, base + c});
      }
    }
  }
  m->Touch();
  return m;
}

void MeshBuilder::RegisterPrimitives() {
  const auto add = [](std::shared_ptr<MeshData> mesh) {
    // A mesh already registered under the name wins and the new one is discarded, so content can
    // replace a primitive by registering first.
    if (!Assets::Find<MeshData>(mesh->Name())) Assets::Add(std::move(mesh));
  };
  add(Cube());
  add(Sphere());
  add(Capsule());
  add(Cylinder());
  add(Quad());
  add(Plane());
}

}  // namespace tb
