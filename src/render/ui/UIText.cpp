/*
 * Lays out a string in its rectangle and appends the glyph quads to a batch. AppendQuads takes the
 * layout from the text cache, gets the block's top-left corner from LayoutOrigin, and maps that
 * corner and the two local axes to the screen.
 */
#include "render/ui/UIText.h"

#include "render/ui/QuadBatcher.h"
#include "render/ui/RectTransform.h"

namespace tb {

void UIText::VisitFields(FieldVisitor& v) {
  VisitGraphicFields(v);
  v.Field("Text", Text);
  v.Field("FontSize", FontSize);
  v.Enum("Alignment", Alignment, {"Left", "Center", "Right"});
  v.Enum("VerticalAlignment", VerticalAlignment, {"Top", "Middle", "Bottom"});
  v.Field("Wrap", Wrap);
  v.Enum("Effect", Effect, {"None", "Outline", "Shadow"});
  v.Field("EffectColor", EffectColor);
  v.Field("EffectDistance", EffectDistance);
  v.Field("FontName", FontName);
}

const TextLayout& UIText::CurrentLayout() {
  const RectTransform* rt = GetRect();
  const float wrap = Wrap && rt ? rt->LocalRect().Width : 0.0f;
  // The width passed is 0 when Wrap is off, when there is no rectangle, and when the rectangle has
  // no positive width.
  return _cache.Get(FontName, Text, FontSize, Alignment, wrap > 0.0f ? wrap : 0.0f);
}

Vec2 UIText::LayoutOrigin() {
  const RectTransform* rt = GetRect();
  const Rect r = rt ? rt->LocalRect() : Rect{};
  const Vec2 size = CurrentLayout().Size;
  // Left and top are the starting values, with y pointing up. In a rectangle 100 high at y = 0, a
  // block 20 high has its top at 100, 60 (middle) or 20 (bottom).
  float x = r.X, y = r.Y + r.Height;
  if (Alignment == TextAlign::Center) x = r.X + (r.Width - size.x) * 0.5f;
  if (Alignment == TextAlign::Right) x = r.X + r.Width - size.x;
  if (VerticalAlignment == TextVerticalAlign::Middle) y = r.Y + (r.Height + size.y) * 0.5f;
  if (VerticalAlignment == TextVerticalAlign::Bottom) y = r.Y + size.y;
  return {x, y};
}

void UIText::AppendQuads(QuadBatcher& batcher, const Mat4& localToScreen) {
  if (Text.empty() || !GetRect()) return;
  const TextLayout& layout = CurrentLayout();
  Font* font = _cache.GetFont(FontName);
  if (!font || !font->Loaded() || layout.Glyphs.empty()) return;
  const tb::Color tint = DrawColor();
  if (tint.a <= 0.0f) return;
  const Vec2 o = LayoutOrigin();
  const Vec4 origin = localToScreen * Vec4(o.x, o.y, 0.0f, 1.0f);
  // A w of 0 leaves the matrix's translation out, so the axes carry just its scale and rotation.
  const Vec4 right = localToScreen * Vec4(1.0f, 0.0f, 0.0f, 0.0f);
  const Vec4 up = localToScreen * Vec4(0.0f, 1.0f, 0.0f, 0.0f);
  tb::Color effectColor = EffectColor;
  effectColor.a *= tint.a;  // fading the text fades its outline with it
  Font::AppendStyledQuads(layout, Vec3(origin.x, origin.y, 0.0f), Vec3(right.x, right.y, 0.0f), Vec3(up.x, up.y, 0.0f),
                          tint, Effect, effectColor, EffectDistance * FontSize, Vec3(0.0f),
                          batcher.Vertices(font->Atlas(), true));
}

}  // namespace tb
