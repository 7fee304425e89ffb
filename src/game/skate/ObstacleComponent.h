#pragma once
// An obstacle in the tube: the player's rider crashing into it loses board length (or one
// 2048 step, failing below zero); it can burst into loose pieces.

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace tb {

class ObstacleComponent : public Component {
 public:
  TB_COMPONENT(ObstacleComponent)

  bool DestroyAfterTrigger = true;
  Handle<GameObject> FractureObject;  ///< inactive loose pieces shown and blown apart
  int SkateReduction = 3;             ///< board shrink outside the 2048 mode (0.3 a unit)

  bool HasTriggered() const { return _triggered; }

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;
  void OnContactEnter(const Collision& collision) override;

 private:
  bool _triggered = false;
};

}  // namespace tb
