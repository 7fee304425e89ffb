#pragma once
// Holds the collected marbles together round its own object: in every physics step of play
// it pulls each collected, not dropped marble within MagnetRadius towards itself with a force
// that grows with the marble's distance, like a spring. The group thus gathers round the
// object that carries the magnet and follows it.
//
// A bare spring lets every marble swing round the magnet for ever, so the group spreads over
// the track and drifts through gates and bumpers far off the ball's line. MagnetDamping adds
// the damper of the spring: a pull against each marble's velocity relative to the magnet, as a
// fraction of the critical damping for the marble's mass (0, the default: the bare spring).

#include "engine/Component.h"
#include "engine/Fields.h"

#include <vector>
#include "engine/Math.h"

namespace tb {

class GameManager;
class Rigidbody;

class MagnetComponent : public Component {
 public:
  TB_COMPONENT(MagnetComponent)

  LayerMask MagnetLayer;      ///< the layers searched for marbles
  float MagnetRadius = 10.0f;
  float MagnetForce = 10.0f;  ///< spring strength of the pull
  float MagnetDamping = 0.0f; ///< damping of the spring, 1 = critical (no overshoot)

  void VisitFields(FieldVisitor& v) override;
  void OnCreate() override;
  void OnPhysicsStep() override;

 private:
  /// The bodies of the collected, not dropped marbles whose single sphere collider the magnet's
  /// sphere touches, measured sphere against sphere as the physics world's overlap query
  /// would. False when a collected marble carries any other collider: ask the query then.
  bool MeasureMarbles(Vec3 here, std::vector<Rigidbody*>& pulled) const;
  /// The same bodies from the physics world's overlap query, once per collider found.
  void QueryMarbles(Vec3 here, std::vector<Rigidbody*>& pulled) const;

  Handle<GameManager> _gm;
  std::vector<Rigidbody*> _pulled;
  Vec3 _lastPosition{0.0f};  ///< the magnet's position at the last step, for its velocity
  bool _hasLast = false;
};

}  // namespace tb
