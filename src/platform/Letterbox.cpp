/*
 * Computes the largest centred rectangle of the game's aspect inside a framebuffer, and turns
 * window fractions into positions within it.
 */
#include "platform/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace tb {

void Letterbox::SetAspect(int gameWidth, int gameHeight) {
  _aspect = gameWidth > 0 && gameHeight > 0 ? static_cast<float>(gameWidth) / static_cast<float>(gameHeight) : 540.0f / 1170.0f;
  // Refits to the last framebuffer size, so the area never lags behind the aspect.
  Fit(_fbWidth, _fbHeight);
}

void Letterbox::Fit(int width, int height) {
  _fbWidth = std::max(1, width);
  _fbHeight = std::max(1, height);
  const float w = static_cast<float>(_fbWidth), h = static_cast<float>(_fbHeight);
  float areaW = w, areaH = h;
  // Wider than the game: at the default aspect, 1000 by 1170 gives an area 540 wide starting at x
  // = 230.
  if (w / h > _aspect) {
    areaW = std::max(1.0f, std::round(h * _aspect));
  } else {
    areaH = std::max(1.0f, std::round(w / _aspect));
  }
  _area = {std::floor((w - areaW) * 0.5f), std::floor((h - areaH) * 0.5f), areaW, areaH};
}

Vec2 Letterbox::ToGame(float fx, float fy) const {
  const float x = fx * static_cast<float>(_fbWidth) - _area.X;
  const float y = (1.0f - fy) * static_cast<float>(_fbHeight) - _area.Y;
  return {std::clamp(x, 0.0f, _area.Width), std::clamp(y, 0.0f, _area.Height)};
}

}  // namespace tb
