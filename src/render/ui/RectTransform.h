#pragma once
// The rectangle of a UI element inside its parent's rectangle, set by anchors, a pivot, an
// anchored position and a size delta (in canvas units).
//
// Anchors are fractions of the parent's rectangle: equal anchors pin the element to one point
// of the parent with a size of SizeDelta; apart, they stretch it with the parent and
// SizeDelta is what it has beyond the anchors. AnchoredPosition is the pivot's offset from the
// anchors' reference point. The object's Transform keeps the hierarchy and, after each layout,
// has the pivot as its local position (x, y) in the parent's units; moving the Transform moves
// the element (the layout turns the move into AnchoredPosition).

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Math.h"

#include <array>
#include <optional>

namespace tb {

class Camera;
class Canvas;

class RectTransform : public Component {
 public:
  TB_COMPONENT(RectTransform)

  Vec2 AnchorMin{0.5f, 0.5f};
  Vec2 AnchorMax{0.5f, 0.5f};
  Vec2 Pivot{0.5f, 0.5f};
  Vec2 AnchoredPosition{0.0f, 0.0f};
  Vec2 SizeDelta{100.0f, 100.0f};

  void VisitFields(FieldVisitor& v) override;

  /// Sets both anchors and keeps the size delta (stretches with AnchorMin != AnchorMax).
  void SetAnchors(Vec2 min, Vec2 max) {
    AnchorMin = min;
    AnchorMax = max;
  }
  /// Anchors filling the parent with no margins.
  void Stretch() {
    SetAnchors({0, 0}, {1, 1});
    SizeDelta = {0, 0};
    AnchoredPosition = {0, 0};
  }

  /// The rectangle in its own local space (the pivot at the origin), from the current
  /// anchors and the parent's size; needs no layout pass.
  Rect LocalRect() const;
  /// The rectangle in its own local space for a parent rectangle `parent`.
  Rect LocalRectIn(const Rect& parent) const;
  Vec2 Size() const {
    const Rect r = LocalRect();
    return {r.Width, r.Height};
  }
  /// The pivot's position in the parent's local space for a parent rectangle `parent`.
  Vec2 PivotInParent(const Rect& parent) const;

  /// Corners in world space (bottom-left, bottom-right, top-right, top-left), through the
  /// Transform as the last layout left it.
  std::array<Vec3, 4> WorldCorners() const;
  /// The screen rectangle in pixels (bounds of the corners) as its canvas draws it.
  Rect ScreenRect() const;
  /// The canvas this element belongs to (the nearest above it, or its own), or null.
  Canvas* GetCanvas() const;

  /// The point of the rectangle's plane under screen point `screen`, in its local space,
  /// seen through `camera` (null for a canvas drawn straight onto the screen). Empty when
  /// the camera's ray misses the plane.
  std::optional<Vec2> ScreenPointToLocalPoint(Vec2 screen, const Camera* camera) const;
  /// True when screen point `screen` falls inside the rectangle, seen through `camera`.
  bool ContainsScreenPoint(Vec2 screen, const Camera* camera) const;

  /// Places the Transform for a parent rectangle `parent` (parent-local units). A Transform
  /// moved since the last layout first carries its move into AnchoredPosition.
  void ApplyLayout(const Rect& parent);
  /// ApplyLayout for an element below a root canvas, which is no root canvas itself: what a
  /// canvas's layout pass calls for each element, every frame, without asking again.
  void ApplyLayoutBelowCanvas(const Rect& parent);

  /// The rectangle of `object` as a parent: its canvas's, its RectTransform's, or an empty
  /// rectangle at its origin.
  static Rect RectOf(const GameObject& object);

 private:
  Vec2 _placed{0.0f};
  bool _hasPlaced = false;
};

}  // namespace tb
