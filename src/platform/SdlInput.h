#pragma once
// Turns SDL's events into the game's pointer and keys: the mouse and the first finger on a
// touch screen both drive the one pointer; Escape (and Android's back key) is the back key.

#include "platform/Letterbox.h"

#include <SDL2/SDL_events.h>

#include <cstdint>

namespace tb {

class InputState;

class SdlInput {
 public:
  /// Feeds `event` into `input`, mapping positions through `letterbox`. `windowWidth` and
  /// `windowHeight` are the window's size in SDL's mouse units. Returns true when the event
  /// asks the app to close (the window's close button).
  bool Handle(const SDL_Event& event, InputState& input, const Letterbox& letterbox, int windowWidth, int windowHeight);

 private:
  bool _mouseDown = false;
  bool _fingerDown = false;
  int64_t _finger = 0;  // the finger that drives the pointer while it is down
};

}  // namespace tb
