/*
 * Cuts an image's rectangle down to its filled part and appends that as one quad in screen pixels.
 * FilledRect does the cutting in local space; AppendQuads compares the result with the full
 * rectangle to get the matching texture coordinates. Nothing is appended without a rectangle, an
 * area or some opacity.
 */
#include "render/ui/Image.h"

#include "render/ui/QuadBatcher.h"
#include "render/ui/RectTransform.h"

#include <algorithm>

namespace tb {

void Image::VisitFields(FieldVisitor& v) {
  VisitGraphicFields(v);
  v.Field("Sprite", Sprite);
  v.Field("FillAmount", FillAmount);
  v.Enum("FillMethod", Method, {"Horizontal", "Vertical"});
  v.Enum("FillOrigin", Origin, {"Left", "Right", "Bottom", "Top"});
}

void Image::SetFillAmount(float amount) { FillAmount = std::clamp(amount, 0.0f, 1.0f); }

namespace {
// Only start or end counts, not the axis: with a horizontal fill, Top acts as Right and Bottom as
// Left.
bool FillsFromEnd(FillOrigin origin) { return origin == FillOrigin::Right || origin == FillOrigin::Top; }
}  // namespace

Rect Image::FilledRect() const {
  const RectTransform* rt = GetRect();
  if (!rt) return {};
  Rect r = rt->LocalRect();
  // NaN (a tween dividing by zero) shows nothing rather than garbage.
  const float f = FillAmount == FillAmount ? std::clamp(FillAmount, 0.0f, 1.0f) : 0.0f;
  if (Method == FillMethod::Horizontal) {
    const float w = r.Width * f;
    // A width of 200 from X = -100 filled to 0.25 gives w = 50: X moves to 50, so the right edge
    // stays at 100.
    if (FillsFromEnd(Origin)) r.X += r.Width - w;
    r.Width = w;
  } else {
    const float h = r.Height * f;
    if (FillsFromEnd(Origin)) r.Y += r.Height - h;
    r.Height = h;
  }
  return r;
}

void Image::AppendQuads(QuadBatcher& batcher, const Mat4& localToScreen) {
  const RectTransform* rt = GetRect();
  if (!rt) return;
  const Rect full = rt->LocalRect();
  const Rect r = FilledRect();
  // Testing the full size too keeps the divisions below from dividing by zero.
  if (r.Width <= 0.0f || r.Height <= 0.0f || full.Width <= 0.0f || full.Height <= 0.0f) return;
  const tb::Color tint = DrawColor();
  if (tint.a <= 0.0f) return;
  // The texture is cut with the fill, not squeezed into it.
  const float u0 = (r.X - full.X) / full.Width, u1 = (r.X + r.Width - full.X) / full.Width;
  const float v0 = (r.Y - full.Y) / full.Height, v1 = (r.Y + r.Height - full.Y) / full.Height;
  auto at = [&](float x, float y) {
    const Vec4 p = localToScreen * Vec4(x, y, 0.0f, 1.0f);
    return Vec3(p.x, p.y, 0.0f);
  };
  std::vector<QuadVertex>& out = batcher.Vertices(Sprite.Get(), false);
  out.push_back({at(r.X, r.Y), {u0, v0}, tint});
  out.push_back({at(r.X + r.Width, r.Y), {u1, v0}, tint});
  out.push_back({at(r.X + r.Width, r.Y + r.Height), {u1, v1}, tint});
  out.push_back({at(r.X, r.Y + r.Height), {u0, v1}, tint});
}

}  // namespace tb
