#pragma once
// Puts one level into the game scene on its first frame and announces it with LevelLoaded:
// a level already placed in the scene (tagged Level) is adopted; otherwise the template that
// the saved level number selects is instantiated. Templates play once in order, then the game
// cycles through them from LevelLoopStartLevel on for ever.
//
// A template that cannot be played (its file did not parse or failed the loader's checks, so
// the list's entry for it is empty, or it loaded but fails the level checker's checks) is
// passed over for the next one in that order, with one error line and a LevelSkipped event,
// so that a broken file costs the player that level and not the game. The checker's problems
// are written to the log once a World, each with its file and JSON path. The saved level
// number is left as it is.
//
// Its first frame runs before every other component's (ExecutionOrder), so the level's
// components hear LevelLoaded before the screens' automatic Start.

#include "engine/Component.h"
#include "engine/GameObject.h"

#include <string>
#include <vector>

namespace tb {

class LevelLoader : public Component {
 public:
  TB_COMPONENT(LevelLoader)

  static constexpr int kExecutionOrder = -1000;

  std::vector<Handle<GameObject>> LevelPrefabs;
  int LevelLoopStartLevel = 1;

  /// Which template saved level `level` plays out of `count`, looping from `loopStart`.
  struct Choice {
    int Index = 0;
    /// The loop start was not in 0..count-1 and template 0 starts the loop instead.
    bool LoopStartMended = false;
    /// The saved level was negative and template 0 plays instead.
    bool LevelMended = false;
  };
  /// `count` must be at least 1.
  static Choice ChooseTemplate(int level, int count, int loopStart);

  void VisitFields(FieldVisitor& v) override;
  int ExecutionOrder() const override { return kExecutionOrder; }
  void OnFirstFrame() override { LoadLevel(); }

  /// Adopts a placed level or loads the saved one, then announces it.
  void LoadLevel();
  /// Instantiates the template of the saved level (or the next playable one) and announces it.
  void SceneLoader();

  /// The template after `index` in the playing order of `count` templates looping from `loopStart`.
  static int NextInOrder(int index, int count, int loopStart);

 private:
  /// Why template `index` cannot be played ("" when it can); `name` gets its name (the one
  /// the content asked for when the template did not load).
  std::string Unplayable(int index, std::string& name) const;
};

}  // namespace tb
