#pragma once
// Turns the finger's presses and releases into button clicks. Each frame, after the frame
// update, a press hit-tests the canvases' raycast targets top-most first (the highest sort
// order, then the last drawn) and holds the button above the hit; a release over the same
// button clicks it.

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/WorldService.h"

#include <vector>

namespace tb {

class Button;
class Canvas;
class Graphic;
class World;

class UiEventSystem : public WorldService {
 public:
  explicit UiEventSystem(World& world) : _world(world) {}

  void OnAfterUpdate(float deltaTime) override;

  /// Canvases take part from their creation to their destruction.
  void Register(Canvas& canvas);
  void Unregister(Canvas& canvas);

  /// The top-most raycast target under screen point `screen` (pixels), or null.
  Graphic* Raycast(Vec2 screen);
  /// The interactable button that a hit on `graphic` presses (the nearest one at or above
  /// it), or null.
  static Button* ButtonOf(Graphic* graphic);

  /// A press at `screen`: holds the button under it.
  void PointerDown(Vec2 screen);
  /// A release at `screen`: clicks the held button when the release is over it too.
  void PointerUp(Vec2 screen);
  /// The button held down, or null.
  Button* PressedButton() const { return _pressed.Get(); }

 private:
  World& _world;
  std::vector<Handle<Canvas>> _canvases;  // in registration order
  Handle<Button> _pressed;
};

}  // namespace tb
