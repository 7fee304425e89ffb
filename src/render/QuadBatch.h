#pragma once
// Textured, coloured quads handed to the renderer by the parts that build them on the CPU:
// text (world labels and screen text) and the UI canvas. The renderer draws the batches of
// every OverlaySource after the 3D scene: world batches with depth test and the camera's
// view, screen batches on top in pixels (origin bottom-left).

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/TextureData.h"

#include <vector>

namespace tb {

struct QuadVertex {
  Vec3 Position{0.0f};  ///< world units, or pixels (z ignored) for screen batches
  Vec2 UV{0.0f};
  Color Tint;
};

enum class QuadSpace { World, Screen };

struct QuadBatch {
  QuadSpace Space = QuadSpace::Screen;
  /// The texture to sample; empty draws the tint alone.
  Handle<TextureData> Texture;
  /// True for font atlases: the texture's alpha is coverage, the colour comes from the tint.
  bool AlphaIsCoverage = false;
  /// Four vertices a quad: bottom-left, bottom-right, top-right, top-left.
  std::vector<QuadVertex> Vertices;
  /// Screen batches draw in increasing order (canvas sort order, then hierarchy).
  int SortOrder = 0;
};

/// Something that emits quads every drawn frame (a canvas, a world label).
class OverlaySource {
 public:
  virtual ~OverlaySource() = default;
  virtual void EmitQuads(std::vector<QuadBatch>& out) = 0;
};

}  // namespace tb
