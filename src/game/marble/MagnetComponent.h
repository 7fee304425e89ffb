#pragma once
// Holds the collected marbles together round its own object: in every physics step of play
// it pulls each collected, not dropped marble within MagnetRadius towards itself with a force
// that grows with the marble's distance, like a spring. The group thus gathers round the
// object that carries the magnet and follows it.

#include "engine/Component.h"
#include "engine/Fields.h"

namespace tb {

class GameManager;

class MagnetComponent : public Component {
 public:
  TB_COMPONENT(MagnetComponent)

  LayerMask MagnetLayer;      ///< the layers searched for marbles
  float MagnetRadius = 10.0f;
  float MagnetForce = 10.0f;  ///< spring strength of the pull

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnPhysicsStep() override;

 private:
  Handle<GameManager> _gm;
};

}  // namespace tb
