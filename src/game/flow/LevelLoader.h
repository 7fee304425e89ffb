#pragma once
// Puts one level into the game scene on its first frame and announces it with LevelLoaded:
// a level already placed in the scene (tagged Level) is adopted; otherwise the template that
// the saved level number selects is instantiated. Templates play once in order, then the game
// cycles through them from LevelLoopStartLevel on for ever.
//
// Its first frame runs before every other component's (ExecutionOrder), so the level's
// components hear LevelLoaded before the screens' automatic Start.

#include "engine/Component.h"
#include "engine/GameObject.h"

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
  /// Instantiates the template of the saved level and announces it.
  void SceneLoader();
};

}  // namespace tb
