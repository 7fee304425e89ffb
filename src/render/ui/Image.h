#pragma once
// A coloured rectangle of the canvas, plain or showing a texture, that can be shown partly
// filled (a health bar, a progress bar).

#include "engine/Input.h"
#include "engine/TextureData.h"
#include "render/ui/Graphic.h"

namespace tb {

enum class FillMethod { Horizontal, Vertical };
/// Where a partial fill starts: Left or Right for a horizontal fill, Bottom or Top for a
/// vertical one (Left and Bottom are both the start of their axis).
enum class FillOrigin { Left, Right, Bottom, Top };

class Image : public Graphic {
 public:
  TB_COMPONENT(Image)

  /// The texture shown over the whole rectangle; empty draws the colour alone.
  Handle<TextureData> Sprite;
  /// The part of the rectangle shown, 0 (nothing) to 1 (all); values outside are clamped.
  float FillAmount = 1.0f;
  FillMethod Method = FillMethod::Horizontal;
  FillOrigin Origin = FillOrigin::Left;

  void VisitFields(FieldVisitor& v) override;

  /// Sets the fill, clamped to 0..1.
  void SetFillAmount(float amount);
  /// The rectangle drawn after the fill, in its local space (width or height 0 when empty).
  Rect FilledRect() const;

  void AppendQuads(QuadBatcher& batcher, const Mat4& localToScreen) override;
};

}  // namespace tb
