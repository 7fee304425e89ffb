#pragma once
// The hit where the player crashes: an effect made at the spot of every crash (a fail volume,
// a fall into the ragdoll), so that the moment reads before the failure card comes in.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "game/core/GameEvents.h"

namespace tb {

class CrashEffect : public Component {
 public:
  TB_COMPONENT(CrashEffect)

  /// The effect made at the crash (it removes itself when done).
  Handle<GameObject> Effect;

  void VisitFields(FieldVisitor& v) override { v.Field("Effect", Effect); }
  void OnCreate() override;
  void OnDestroyed() override;

  void OnCrashed(GameEvents::Crashed message);
};

}  // namespace tb
