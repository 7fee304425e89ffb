#pragma once
// What the completion card says the player earned in this level: the number he finished
// with (size, 2048 and cube modes), how long his board grew (board-only mode, spline skater),
// or the damage he did to the creature (voxel and cannon endings, with the balls fired). It
// watches the level from its load and writes the two texts when the level is completed.

#include "engine/Component.h"
#include "engine/Transform.h"
#include "game/core/GameEvents.h"
#include "render/ui/UIText.h"

#include <string>

namespace tb {

class VoxelObjectComponent;

class LevelResult : public Component {
 public:
  TB_COMPONENT(LevelResult)

  /// The big figure ("512", "x2.4", "803").
  Handle<UIText> Value;
  /// What the figure is ("YOUR NUMBER", "BOARD LENGTH", "CREATURE DAMAGE").
  Handle<UIText> Caption;

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

  void OnLevelLoaded(GameEvents::LevelLoaded message);
  void OnHealthChanged(GameEvents::HealthChanged message);
  void OnComplete(GameEvents::Completed message);

  /// The figure and its caption for the level as it stands now.
  struct Figure {
    std::string Value;
    std::string Caption;
  };
  Figure Describe() const;

 private:
  void Write();
  /// The board of the mode's player, if it has one.
  Transform* Board() const;

  Handle<VoxelObjectComponent> _creature;
  int _healthAtLoad = 0;
  float _boardAtLoad = 0.0f;  ///< the board's length when the level began
  bool _completed = false;
};

}  // namespace tb
