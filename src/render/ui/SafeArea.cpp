/*
 * Turns the screen's safe area into fractions of the canvas: Fit finds the canvas when none is
 * given, and AnchorsFor does the division whose result becomes the container's anchors.
 */
#include "render/ui/SafeArea.h"

#include "engine/World.h"
#include "render/ui/Canvas.h"
#include "render/ui/RectTransform.h"

namespace tb {

SafeArea::Anchors SafeArea::AnchorsFor(const Rect& safe, const Rect& pixels) {
  if (pixels.Width <= 0.0f || pixels.Height <= 0.0f) return {};
  // For example, a safe area of 0,60,720,1440 in 720x1560 pixels gives about (0, 0.038) and (1,
  // 0.962).
  return {{safe.X / pixels.Width, safe.Y / pixels.Height},
          {(safe.X + safe.Width) / pixels.Width, (safe.Y + safe.Height) / pixels.Height}};
}

void SafeArea::Fit(RectTransform& container, const Canvas& canvas) {
  const Anchors a = AnchorsFor(container.GetWorld().GetScreen().SafeArea, canvas.PixelRect());
  container.SetAnchors(a.Min, a.Max);
}

bool SafeArea::Fit(RectTransform& container) {
  const Canvas* canvas = container.GetCanvas();
  if (!canvas) return false;
  Fit(container, *canvas);
  return true;
}

}  // namespace tb
