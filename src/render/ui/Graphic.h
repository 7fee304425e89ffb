#pragma once
// The common part of what a canvas draws (images and screen text): a colour, whether it
// catches the finger, and its quads in its rectangle's local space.

#include "engine/Component.h"
#include "engine/Math.h"

namespace tb {

class QuadBatcher;
class RectTransform;

class Graphic : public Component {
 public:
  tb::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
  /// Catches presses: the UI event system hits only raycast targets.
  bool RaycastTarget = true;

  /// The colour drawn: Color times the tint a button's state sets.
  tb::Color DrawColor() const {
    return {Color.r * _tint.r, Color.g * _tint.g, Color.b * _tint.b, Color.a * _tint.a};
  }
  /// Set by a button to show its state (white: none).
  void SetTint(tb::Color tint) { _tint = tint; }
  tb::Color Tint() const { return _tint; }

  /// The rectangle on the same object, or null (a graphic without one draws nothing).
  RectTransform* GetRect() const;

  /// Appends its quads; `localToScreen` takes its rectangle's local space to screen pixels.
  virtual void AppendQuads(QuadBatcher& batcher, const Mat4& localToScreen) = 0;

 protected:
  void VisitGraphicFields(FieldVisitor& v);

 private:
  tb::Color _tint{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace tb
