#pragma once
// The creature's health bar on the screen: a bar that fills with the health and a label of
// the current over the maximum health. Hidden until the creature first announces its health
// (when it is activated at the launch or by the cannon); from then on every change slides
// the bar and counts the label down.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "game/core/GameEvents.h"
#include "render/ui/Image.h"
#include "render/ui/UIText.h"

namespace tb {

class UIHealthBar : public Component {
 public:
  TB_COMPONENT(UIHealthBar)

  Handle<GameObject> HealthBarContainer;  ///< the whole bar, hidden until the first event
  Handle<Image> HealthProgressBar;        ///< its fill amount shows the health
  Handle<UIText> HealthText;              ///< "health/max"

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnDestroyed() override;

  void OnHealthChanged(GameEvents::HealthChanged message);
};

}  // namespace tb
