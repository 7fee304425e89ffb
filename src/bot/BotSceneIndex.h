#pragma once
// What the autopilot looks for that does not list itself in the ComponentIndex: the tracks,
// the level's root, the tagged volumes (fail, rail, finish) and the screens' buttons. They are
// gathered from the World's lists of live components by type and objects by tag, inactive
// objects included (a screen or a piece shown later is known already), put in hierarchy
// order, and gathered again only when one of those lists or the hierarchy's order changed.
// Each read keeps what is active at that moment, in hierarchy order, as the World's searches
// would give it.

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
  /// Gathers again when what it looks for changed since the last call.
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

  /// How many times it gathered (for tests).
  int Walks() const { return _walks; }

 private:
  struct Key {
    std::vector<uint64_t> Changes;
    std::vector<int> Scenes;
    bool operator==(const Key&) const = default;
  };
  Key KeyOf(const World& world) const;
  void Gather(const World& world);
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
