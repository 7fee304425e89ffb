#pragma once
// Fits the game's phone-shaped area into a window of any shape, centred, with bars on the
// long sides, and maps window positions into the game's pixels.

#include "engine/Input.h"
#include "engine/Math.h"

namespace tb {

class Letterbox {
 public:
  /// The game keeps the aspect of `gameWidth` by `gameHeight` (a phone in portrait by default).
  Letterbox(int gameWidth = 540, int gameHeight = 1170) { SetAspect(gameWidth, gameHeight); }
  void SetAspect(int gameWidth, int gameHeight);
  float Aspect() const { return _aspect; }

  /// Fits the game into a framebuffer of `width` by `height` pixels.
  void Fit(int width, int height);
  /// The game's area in framebuffer pixels (origin bottom-left), whole pixels, at least 1 by 1.
  Rect Area() const { return _area; }
  int FramebufferWidth() const { return _fbWidth; }
  int FramebufferHeight() const { return _fbHeight; }

  /// A point given as a fraction of the window (0,0 top-left, as SDL reports it) in game
  /// pixels (origin bottom-left, y up), clamped into the game's area.
  Vec2 ToGame(float windowFractionX, float windowFractionY) const;

 private:
  float _aspect = 540.0f / 1170.0f;
  int _fbWidth = 540, _fbHeight = 1170;
  Rect _area{0, 0, 540, 1170};
};

}  // namespace tb
