#pragma once
// A line through a list of points, drawn as a ribbon that turns to face the camera. Its
// texture runs along the line; scrolling the material's texture offset moves it along.

#include "engine/MeshData.h"
#include "render/RendererComponent.h"

#include <memory>
#include <vector>

namespace tb {

enum class LineTextureMode { Stretch, Tile };

class LineRenderer : public RendererComponent {
 public:
  TB_COMPONENT(LineRenderer)
  LineRenderer() { CastShadows = false; }

  std::vector<Vec3> Positions;
  float StartWidth = 0.2f;
  float EndWidth = 0.2f;
  tb::Color StartColor{1, 1, 1, 1};
  tb::Color EndColor{1, 1, 1, 1};
  bool UseWorldSpace = true;  ///< false: points are in the object's own space
  bool Loop = false;          ///< joins the last point to the first
  /// Stretch: the texture spans the line once; Tile: it repeats every world unit.
  LineTextureMode TextureMode = LineTextureMode::Stretch;

  int PositionCount() const { return static_cast<int>(Positions.size()); }
  /// Grows (new points at the origin) or shrinks the point list.
  void SetPositionCount(int count);
  /// Sets point `index`; an index outside the list is ignored.
  void SetPosition(int index, Vec3 position);
  /// Point `index`, or the origin outside the list.
  Vec3 GetPosition(int index) const;
  void SetPositions(std::vector<Vec3> positions) { Positions = std::move(positions); }
  void SetWidth(float width) { StartWidth = EndWidth = width; }

  /// Rebuilds the ribbon in world space, facing `viewPoint`, and returns it (empty with fewer
  /// than two points).
  const MeshData& BuildRibbon(Vec3 viewPoint);

  void VisitFields(FieldVisitor& v) override;

 private:
  std::shared_ptr<MeshData> _ribbon;
};

}  // namespace tb
