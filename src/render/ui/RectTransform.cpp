/*
 * Works out a UI rectangle from its parent's and converts between local, world and screen space.
 * Sizes are computed on demand: LocalRect and RectOf climb the hierarchy until a root canvas, or
 * an object with neither canvas nor rectangle, ends the climb. Positions instead come from the
 * Transform, which the layout writes, so corners and screen points are only as current as the last
 * layout.
 */
#include "render/ui/RectTransform.h"

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "render/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace tb {

void RectTransform::VisitFields(FieldVisitor& v) {
  v.Field("AnchorMin", AnchorMin);
  v.Field("AnchorMax", AnchorMax);
  v.Field("Pivot", Pivot);
  v.Field("AnchoredPosition", AnchoredPosition);
  v.Field("SizeDelta", SizeDelta);
}

Rect RectTransform::RectOf(const GameObject& object) {
  const Canvas* canvas = object.GetComponent<Canvas>();
  // Tested before the RectTransform, since a root canvas takes its size from the screen and not
  // from anchors.
  if (canvas && canvas->IsRootCanvas()) return canvas->LocalRect();
  if (const RectTransform* rt = object.GetComponent<RectTransform>()) return rt->LocalRect();
  if (canvas) {  // a nested canvas without a rectangle fills its parent
    const Transform* parent = object.GetTransform().Parent();
    return parent ? RectOf(parent->GetGameObject()) : Rect{};
  }
  return {};
}

Rect RectTransform::LocalRectIn(const Rect& parent) const {
  // A parent 400 wide with anchors 0.25 and 0.75 and a SizeDelta of 20 gives 400 * 0.5 + 20 = 220;
  // a pivot of 0.5 then puts X at -110.
  const Vec2 size = Vec2(parent.Width, parent.Height) * (AnchorMax - AnchorMin) + SizeDelta;
  return {-Pivot.x * size.x, -Pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::LocalRect() const {
  // A root canvas drives the rectangle of its own object.
  if (const Canvas* c = GetGameObject().GetComponent<Canvas>(); c && c->IsRootCanvas()) return c->LocalRect();
  const Transform* parent = GetTransform().Parent();
  return LocalRectIn(parent ? RectOf(parent->GetGameObject()) : Rect{});
}

Vec2 RectTransform::PivotInParent(const Rect& parent) const {
  const Vec2 min(parent.X, parent.Y), size(parent.Width, parent.Height);
  const Vec2 anchorMin = min + size * AnchorMin;
  const Vec2 anchorMax = min + size * AnchorMax;
  // With a parent from -200 to 200, anchors 0.25 and 0.75 lie at -100 and 100; a pivot of 0.5
  // picks 0, and an AnchoredPosition of 10 gives 10.
  return anchorMin + (anchorMax - anchorMin) * Pivot + AnchoredPosition;
}

void RectTransform::ApplyLayout(const Rect& parent) {
  if (const Canvas* c = GetGameObject().GetComponent<Canvas>(); c && c->IsRootCanvas()) return;
  ApplyLayoutBelowCanvas(parent);
}

void RectTransform::ApplyLayoutBelowCanvas(const Rect& parent) {
  Transform& t = GetTransform();
  const Vec3 local = t.LocalPosition();
  // Placed at 10 and since moved to 15, the element gains 5 in AnchoredPosition, so the pivot
  // computed next agrees with the move. The first layout has nothing to compare with and
  // overwrites the Transform's x and y.
  if (_hasPlaced && (local.x != _placed.x || local.y != _placed.y)) {
    AnchoredPosition += Vec2(local.x, local.y) - _placed;
  }
  const Vec2 pivot = PivotInParent(parent);
  if (local.x != pivot.x || local.y != pivot.y) t.SetLocalPosition({pivot.x, pivot.y, local.z});
  _placed = pivot;
  _hasPlaced = true;
}

std::array<Vec3, 4> RectTransform::WorldCorners() const {
  const Rect r = LocalRect();
  const Transform& t = GetTransform();
  return {t.TransformPoint({r.X, r.Y, 0.0f}), t.TransformPoint({r.X + r.Width, r.Y, 0.0f}),
          t.TransformPoint({r.X + r.Width, r.Y + r.Height, 0.0f}), t.TransformPoint({r.X, r.Y + r.Height, 0.0f})};
}

Canvas* RectTransform::GetCanvas() const { return GetGameObject().GetComponentInParent<Canvas>(); }

Rect RectTransform::ScreenRect() const {
  const Canvas* canvas = GetCanvas();
  // Inverted bounds let the first corner set both ends; a rotated element gets the box around its
  // corners.
  Vec2 lo(INFINITY), hi(-INFINITY);
  for (const Vec3& corner : WorldCorners()) {
    const Vec2 p = canvas ? canvas->WorldToScreen(corner) : Vec2(corner);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

std::optional<Vec2> RectTransform::ScreenPointToLocalPoint(Vec2 screen, const Camera* camera) const {
  const Transform& t = GetTransform();
  // Without a camera the screen is the canvas's world plane; the point is cast along +Z
  // onto the rectangle's plane, whatever its depth.
  Ray ray;
  if (camera) {
    ray = camera->ScreenPointToRay(screen);
  } else {
    ray.Origin = Vec3(screen, 0.0f);
    ray.Direction = Axis::Forward;
  }
  const Vec3 normal = t.Forward();
  const float denom = glm::dot(ray.Direction, normal);
  // A ray nearly parallel to the plane has no usable crossing, and the division below would blow
  // up.
  if (std::abs(denom) < 1e-6f) return std::nullopt;
  const float distance = glm::dot(t.Position() - ray.Origin, normal) / denom;
  // Without a camera a negative distance is accepted, so elements at negative depth are still
  // found.
  if (camera && distance < 0.0f) return std::nullopt;  // the plane lies behind the camera
  const Vec3 local = t.InverseTransformPoint(ray.GetPoint(distance));
  return Vec2(local.x, local.y);
}

bool RectTransform::ContainsScreenPoint(Vec2 screen, const Camera* camera) const {
  const std::optional<Vec2> p = ScreenPointToLocalPoint(screen, camera);
  return p && LocalRect().Contains(*p);
}

}  // namespace tb
