#pragma once
// Builds meshes on the CPU: the primitive shapes, surfaces swept along a path (the tube the
// rider rides in, open tracks, rails) and the combination of many meshes into one (voxel
// chunks). Every mesh has normals and texture coordinates; triangles are counter-clockwise
// seen from the side their normals face.

#include "engine/MeshData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb {

/// One place along a swept path: where it is and how it is turned (+Z along the path).
struct PathFrame {
  Vec3 Position{0.0f};
  Quat Rotation = IdentityQuat();
};

/// A cross-section swept along a path: points in the frame's right (x) and up (y) plane, each
/// with the direction its surface faces.
struct SweepProfile {
  std::vector<Vec2> Points;
  std::vector<Vec2> Normals;
  bool Closed = false;  ///< the last point joins the first

  /// A full circle facing outward, starting at the bottom and going round through the right.
  static SweepProfile Circle(float radius, int segments);
  /// Part of a circle facing outward: angles in degrees, 0 at the bottom, 90 at the right.
  static SweepProfile Arc(float radius, int segments, float fromDegrees, float toDegrees);
};

struct SweepOptions {
  bool FacesInward = false;     ///< seen from inside the profile (a tube ridden inside)
  float TextureLength = 0.0f;   ///< path length of one texture repeat (0: one over the whole path)
  Color VertexColor{1, 1, 1, 1};
};

/// One part of a combined mesh.
struct CombineEntry {
  const MeshData* Mesh = nullptr;
  Mat4 Transform{1.0f};
};

class MeshBuilder {
 public:
  /// A cube of edge `size` centred on the origin.
  static std::shared_ptr<MeshData> Cube(std::string name = "Cube", float size = 1.0f);
  /// A sphere of `radius` with `longitude` segments round and `latitude` rings.
  static std::shared_ptr<MeshData> Sphere(std::string name = "Sphere", float radius = 0.5f, int longitude = 24,
                                          int latitude = 16);
  /// A capsule along Y of total `height` (at least 2 radius) and `radius`.
  static std::shared_ptr<MeshData> Capsule(std::string name = "Capsule", float radius = 0.5f, float height = 2.0f,
                                           int segments = 20);
  /// A closed cylinder along Y of `height` and `radius`.
  static std::shared_ptr<MeshData> Cylinder(std::string name = "Cylinder", float radius = 0.5f, float height = 2.0f,
                                            int segments = 20);
  /// A square of edge `size` in the XY plane, facing -Z (towards a camera looking along +Z).
  static std::shared_ptr<MeshData> Quad(std::string name = "Quad", float size = 1.0f);
  /// A flat square of edge `size` in the XZ plane, facing up, in `cells` by `cells` squares.
  static std::shared_ptr<MeshData> Plane(std::string name = "Plane", float size = 10.0f, int cells = 10);

  /// `profile` swept along `frames` (two or more; fewer give an empty mesh).
  static std::shared_ptr<MeshData> Sweep(std::string name, const std::vector<PathFrame>& frames,
                                         const SweepProfile& profile, const SweepOptions& options = {});
  /// `count` frames of a path given by percent (0..1), for instance a spline's samples.
  static std::vector<PathFrame> SamplePath(const std::function<PathFrame(float percent)>& path, int count);

  /// One mesh holding every entry's mesh moved by its transform, in entry order. Vertex
  /// colours and texture coordinates are kept (white and zero where an entry has none).
  static std::shared_ptr<MeshData> Combine(std::string name, const std::vector<CombineEntry>& entries);

  /// Registers the primitive meshes under their names ("Cube", "Sphere", "Capsule",
  /// "Cylinder", "Quad", "Plane") unless they are already there.
  static void RegisterPrimitives();
};

}  // namespace tb
