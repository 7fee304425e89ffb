#pragma once
// The finger (or mouse) and the keys, as the game reads them in its frame updates.
//
// Screen positions are in pixels with the origin at the bottom-left corner, y upward, so that
// dividing by the screen size gives the viewport point (0,0 bottom-left, 1,1 top-right).
// The platform (or a ScriptedFinger in tests) feeds raw events; World::Frame turns them into
// this frame's state before anything else runs, so a press and release inside one frame is
// still seen as a press and a release.

#include "engine/Math.h"

#include <array>
#include <vector>

namespace tb {

enum class Key { Escape, Space, Return, Left, Right, Up, Down, Backspace, Tab, Count };

/// A rectangle in pixels (x, y: bottom-left corner).
struct Rect {
  float X = 0, Y = 0, Width = 0, Height = 0;
  bool Contains(Vec2 p) const { return p.x >= X && p.x <= X + Width && p.y >= Y && p.y <= Y + Height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ScreenOrientation { Portrait, Landscape };

/// Size, orientation and safe area of the game's screen.
struct ScreenState {
  int Width = 540;
  int Height = 1170;
  Rect SafeArea{0, 0, 540, 1170};
  ScreenOrientation Orientation = ScreenOrientation::Portrait;
  /// Sets the size; a safe area that covered the whole old screen follows the new one.
  void Resize(int width, int height);
};

class InputState {
 public:
  // --- Raw events from the platform or a script -----------------------------------------------
  void PointerDown(Vec2 pixels);
  void PointerMove(Vec2 pixels);
  void PointerUp(Vec2 pixels);
  void KeyDown(Key key);
  void KeyUp(Key key);

  /// Applies the events received since the last frame (called by the frame loop).
  void BeginFrame();

  // --- This frame's state -------------------------------------------------------------------
  Vec2 PointerPosition() const { return _position; }
  bool ButtonDown() const { return _down; }
  bool ButtonHeld() const { return _held; }
  bool ButtonUp() const { return _up; }
  bool KeyHeld(Key key) const { return _keys[static_cast<size_t>(key)]; }
  bool KeyPressed(Key key) const { return _keysDown[static_cast<size_t>(key)]; }

 private:
  enum class EventType { Down, Move, Up, KeyDown, KeyUp };
  struct Event {
    EventType Type;
    Vec2 Position;
    Key KeyCode;
  };
  std::vector<Event> _events;
  Vec2 _position{0.0f};
  bool _down = false, _held = false, _up = false;
  bool _heldRaw = false;
  std::array<bool, static_cast<size_t>(Key::Count)> _keys{}, _keysDown{}, _keysRaw{};
};

/// The primary pointer and keys of the current World (World::Current()).
class Input {
 public:
  static Vec2 MousePosition();
  /// Primary button (touch) went down this frame.
  static bool GetMouseButtonDown(int button = 0);
  /// Primary button (touch) is held.
  static bool GetMouseButton(int button = 0);
  /// Primary button (touch) went up this frame.
  static bool GetMouseButtonUp(int button = 0);
  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
};

/// Screen facts of the current World.
class Screen {
 public:
  static int Width();
  static int Height();
  static Rect SafeArea();
  static ScreenOrientation Orientation();
};

}  // namespace tb
