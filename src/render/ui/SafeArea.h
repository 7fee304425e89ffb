#pragma once
// Fits a container to the screen's safe area (clear of notches and rounded corners) by its
// anchors, so everything anchored inside it stays visible.

#include "engine/Input.h"
#include "engine/Math.h"

namespace tb {

class Canvas;
class RectTransform;

class SafeArea {
 public:
  struct Anchors {
    Vec2 Min{0.0f}, Max{1.0f};
  };
  /// Anchors covering `safe` within a canvas of `pixels` (both in pixels): (x/W, y/H) and
  /// ((x+w)/W, (y+h)/H). A canvas of no size gives the full anchors.
  static Anchors AnchorsFor(const Rect& safe, const Rect& pixels);
  /// Sets `container`'s anchors to the screen's safe area within `canvas`'s pixel rectangle;
  /// its offsets (position and size delta) are kept.
  static void Fit(RectTransform& container, const Canvas& canvas);
  /// As Fit, with the container's own canvas; false (and nothing changed) when it has none.
  static bool Fit(RectTransform& container);
};

}  // namespace tb
