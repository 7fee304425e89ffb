#pragma once
// Speed lines streaming past the camera: off in the start screen, on when the run starts,
// off again when the rider is launched.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "game/core/GameEvents.h"

namespace tb {

class ParticleSystem;

class SpeedLinesComponent : public Component {
 public:
  TB_COMPONENT(SpeedLinesComponent)

  bool Active = false;  ///< the effect may play at all

  void VisitFields(FieldVisitor& v) override { v.Field("Active", Active); }

  void EnableDisable(bool enable);
  void OnStarted(GameEvents::Start e);

  void OnCreate() override;
  void OnDestroyed() override;

 private:
  /// The speed lines effect on this object, or null.
  ParticleSystem* Particles() const;

  Handle<ParticleSystem> _particles;
};

}  // namespace tb
