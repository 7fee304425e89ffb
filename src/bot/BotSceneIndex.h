#pragma once
// What the autopilot looks for that does not list itself in the ComponentIndex: the tracks,
// the level's root, the tagged volumes (fail, rail, finish) and the screens' buttons. They are
// gathered in one walk of the scenes, inactive objects included (a screen or a piece shown
// later is known already), and gathered again only when the scene changed: objects made or
// destroyed, a listed component come or gone, a scene loaded. Each read keeps what is active
// at that moment, in hierarchy order, as the World's searches would give it.

#include "engine/Handle.h"

#include <cstdint>
#include <vector>

namespace tb {

class Button;
class GameObject;
class LevelComponent;
class SplineComponent;
class UIHandler;
class World;

class BotSceneIndex {
 public:
  /// Walks the scenes of `world` again when they changed since the last call.
  void Refresh(const World& world);
  /// Forgets everything, so that the next Refresh walks.
  void Clear();

  /// The active tracks a rider may ride: splines that are not part of a rail.
  std::vector<SplineComponent*> Tracks() const;
  /// The first active level root, or null.
  LevelComponent* Level() const;
  /// The active objects tagged Fail, Rail and Finish.
  std::vector<GameObject*> Fails() const { return ActiveOf(_fails); }
  std::vector<GameObject*> Rails() const { return ActiveOf(_rails); }
  std::vector<GameObject*> Finishes() const { return ActiveOf(_finishes); }
  /// The active, enabled buttons.
  std::vector<Button*> Buttons() const;
  /// The game's screens (the first UIHandler, active or not), or null.
  UIHandler* Screens() const;

  /// How many times the scenes were walked (for tests).
  int Walks() const { return _walks; }

 private:
  struct Key {
    size_t Objects = 0;
    uint64_t Listed = 0;
    std::vector<int> Scenes;
    bool operator==(const Key&) const = default;
  };
  Key KeyOf(const World& world) const;
  void Walk(const World& world);
  void Gather(GameObject& object, bool underRail);
  static std::vector<GameObject*> ActiveOf(const std::vector<Handle<GameObject>>& objects);

  bool _walked = false;
  Key _key;
  int _walks = 0;
  std::vector<Handle<SplineComponent>> _tracks;
  std::vector<Handle<LevelComponent>> _levels;
  std::vector<Handle<GameObject>> _fails, _rails, _finishes;
  std::vector<Handle<Button>> _buttons;
  Handle<UIHandler> _screens;
};

}  // namespace tb
