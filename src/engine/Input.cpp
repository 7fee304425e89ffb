/*
 * Queues raw pointer and key events as they arrive and turns them into one frame's state. The
 * queueing methods only append to _events; BeginFrame replays the queue in order, derives the
 * edges (went down, went up) and the held state, and empties it. The static Input queries read
 * that state from the current World, so they show the last BeginFrame's result and not events
 * still queued, while those of Screen read its ScreenState.
 */
#include "engine/Input.h"

#include "engine/World.h"

namespace tb {

void ScreenState::Resize(int width, int height) {
  // Tested against the old size, so it must run before Width and Height change. A full 540x1170
  // area resized to 1170x540 becomes a full 1170x540 one; a smaller safe area is left alone.
  const bool fullSafe = SafeArea == Rect{0, 0, static_cast<float>(Width), static_cast<float>(Height)};
  Width = width;
  Height = height;
  if (fullSafe) SafeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  Orientation = height >= width ? ScreenOrientation::Portrait : ScreenOrientation::Landscape;
}

void InputState::PointerDown(Vec2 p) { _events.push_back({EventType::Down, p, Key::Count}); }
void InputState::PointerMove(Vec2 p) { _events.push_back({EventType::Move, p, Key::Count}); }
void InputState::PointerUp(Vec2 p) { _events.push_back({EventType::Up, p, Key::Count}); }
void InputState::KeyDown(Key k) { _events.push_back({EventType::KeyDown, {}, k}); }
void InputState::KeyUp(Key k) { _events.push_back({EventType::KeyUp, {}, k}); }

void InputState::BeginFrame() {
  _down = _up = false;
  _keysDown.fill(false);
  for (const Event& e : _events) {
    switch (e.Type) {
      case EventType::Down:
        _position = e.Position;
        // _heldRaw lasts across frames, so a repeated Down without an Up in between is no new
        // press.
        if (!_heldRaw) _down = true;
        _heldRaw = true;
        break;
      case EventType::Move:
        _position = e.Position;
        break;
      case EventType::Up:
        _position = e.Position;
        if (_heldRaw) _up = true;
        _heldRaw = false;
        break;
      case EventType::KeyDown:
        if (!_keysRaw[static_cast<size_t>(e.KeyCode)]) _keysDown[static_cast<size_t>(e.KeyCode)] = true;
        _keysRaw[static_cast<size_t>(e.KeyCode)] = true;
        break;
      case EventType::KeyUp:
        _keysRaw[static_cast<size_t>(e.KeyCode)] = false;
        break;
    }
  }
  _events.clear();
  // After a Down and an Up in one frame, _down and _up are both true while _held is false.
  _held = _heldRaw;
  _keys = _keysRaw;
  // A key tapped within one frame still reads as held for that frame.
  for (size_t i = 0; i < _keys.size(); ++i) _keys[i] = _keys[i] || _keysDown[i];
}

namespace {
InputState& CurrentInput() { return World::Current().GetInput(); }
}  // namespace

Vec2 Input::MousePosition() { return CurrentInput().PointerPosition(); }
bool Input::GetMouseButtonDown(int button) { return button == 0 && CurrentInput().ButtonDown(); }
bool Input::GetMouseButton(int button) { return button == 0 && CurrentInput().ButtonHeld(); }
bool Input::GetMouseButtonUp(int button) { return button == 0 && CurrentInput().ButtonUp(); }
bool Input::GetKey(Key key) { return CurrentInput().KeyHeld(key); }
bool Input::GetKeyDown(Key key) { return CurrentInput().KeyPressed(key); }

int Screen::Width() { return World::Current().GetScreen().Width; }
int Screen::Height() { return World::Current().GetScreen().Height; }
Rect Screen::SafeArea() { return World::Current().GetScreen().SafeArea; }
ScreenOrientation Screen::Orientation() { return World::Current().GetScreen().Orientation; }

}  // namespace tb
