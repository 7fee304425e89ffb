#pragma once
// Text on the canvas, laid out in its rectangle: the level number, the health readout.

#include "render/Font.h"
#include "render/TextCache.h"
#include "render/ui/Graphic.h"

#include <string>

namespace tb {

class UIText : public Graphic {
 public:
  TB_COMPONENT(UIText)

  UIText() { RaycastTarget = false; }

  std::string Text;
  float FontSize = 48.0f;  ///< em height in canvas units
  TextAlign Alignment = TextAlign::Center;
  TextVerticalAlign VerticalAlignment = TextVerticalAlign::Middle;
  /// Breaks lines at the rectangle's width.
  bool Wrap = true;
  TextEffect Effect = TextEffect::None;
  tb::Color EffectColor{0.0f, 0.0f, 0.0f, 0.75f};
  float EffectDistance = 0.05f;  ///< as a fraction of FontSize
  std::string FontName = Font::DefaultName;

  void VisitFields(FieldVisitor& v) override;

  /// Sets the shown text.
  void SetText(std::string text) { Text = std::move(text); }
  const std::string& GetText() const { return Text; }

  /// The layout of the text in its rectangle's width (canvas units).
  const TextLayout& CurrentLayout();
  /// Where the layout's top-left corner lies in the rectangle's local space.
  Vec2 LayoutOrigin();

  void AppendQuads(QuadBatcher& batcher, const Mat4& localToScreen) override;

 private:
  TextCache _cache;
};

}  // namespace tb
