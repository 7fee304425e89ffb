/*
 * Each call to Handle takes one SDL event and passes on at most one pointer or key call to
 * InputState. Mouse positions are divided by the window size and finger positions arrive from SDL
 * already as fractions, so both reach the letterbox in the same form. _mouseDown and _fingerDown
 * are kept across calls and are never both true: whichever presses first holds the pointer until
 * its own release.
 */
#include "platform/SdlInput.h"

#include "engine/Input.h"

#include <SDL2/SDL_touch.h>

namespace tb {

namespace {
// Leaves key unset when it returns false, so callers must test the result before reading it.
bool MapKey(SDL_Keycode code, Key& key) {
  switch (code) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      key = Key::Escape;
      return true;
    case SDLK_SPACE: key = Key::Space; return true;
    case SDLK_RETURN: key = Key::Return; return true;
    case SDLK_LEFT: key = Key::Left; return true;
    case SDLK_RIGHT: key = Key::Right; return true;
    case SDLK_UP: key = Key::Up; return true;
    case SDLK_DOWN: key = Key::Down; return true;
    case SDLK_BACKSPACE: key = Key::Backspace; return true;
    case SDLK_TAB: key = Key::Tab; return true;
    default: return false;
  }
}
}  // namespace

bool SdlInput::Handle(const SDL_Event& e, InputState& input, const Letterbox& box, int windowWidth, int windowHeight) {
  // A size of zero or less becomes 1, which keeps the divisions below defined.
  const float ww = static_cast<float>(windowWidth > 0 ? windowWidth : 1), wh = static_cast<float>(windowHeight > 0 ? windowHeight : 1);
  switch (e.type) {
    case SDL_QUIT:
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events; the finger events below handle those.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _fingerDown) break;
      _mouseDown = true;
      input.PointerDown(box.ToGame(static_cast<float>(e.button.x) / ww, static_cast<float>(e.button.y) / wh));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || _fingerDown) break;
      input.PointerMove(box.ToGame(static_cast<float>(e.motion.x) / ww, static_cast<float>(e.motion.y) / wh));
      break;
    case SDL_MOUSEBUTTONUP:
      // A release counts only if its press was taken, so PointerUp is not sent for a press that
      // was ignored while a finger was down.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
      _mouseDown = false;
      input.PointerUp(box.ToGame(static_cast<float>(e.button.x) / ww, static_cast<float>(e.button.y) / wh));
      break;
    case SDL_FINGERDOWN:
      if (_fingerDown || _mouseDown) break;  // one finger steers; others are ignored
      _fingerDown = true;
      _finger = static_cast<int64_t>(e.tfinger.fingerId);
      input.PointerDown(box.ToGame(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      // A second finger's moves carry another id and are dropped, so they can't make the pointer
      // jump.
      if (!_fingerDown || static_cast<int64_t>(e.tfinger.fingerId) != _finger) break;
      input.PointerMove(box.ToGame(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      if (!_fingerDown || static_cast<int64_t>(e.tfinger.fingerId) != _finger) break;
      _fingerDown = false;
      input.PointerUp(box.ToGame(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Key key;
      // Held keys repeat their down event; dropping repeats gives one KeyDown per press.
      if (e.key.repeat || !MapKey(e.key.keysym.sym, key)) break;
      if (e.type == SDL_KEYDOWN) {
        input.KeyDown(key);
      } else {
        input.KeyUp(key);
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace tb
